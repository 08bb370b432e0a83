// The acceptance test window on the simulated board, through its controls: opened from the main
// window on its active device, a healthy device passes and a defect of the board fails its own
// check, both with the report's files written; Stop or closing the window mid-run leaves the
// device active and not measuring, with the main window's Start enabled; without a shutter output
// the operator is asked for the light. Time runs 100 times faster; the assertions do not depend on
// how many frames a loaded machine manages to draw.
#include "acceptance/acceptance_runner.h"
#include "acceptance_window.h"
#include "chart_widget.h"
#include "desktop_open.h"
#include "file_dialog.h"
#include "main_window.h"
#include "device_run_history.h"
#include "mx7730_sim.h"
#include "question_box.h"
#include "results/results_store.h"
#include "side_by_side_window.h"
#include "simulated_board.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

constexpr const char *Serial = "2301002U2";
constexpr int Pixels = 2048;

class AcceptanceWindowEndToEnd : public SimulatedBoardTest {
protected:
    AcceptanceWindowEndToEnd() : SimulatedBoardTest("2301002U2:10:2048") {}

    void SetUp() override
    {
        qputenv("MX7730_SIM_TIME_SCALE", "0.01");
        qunsetenv("MX7730_SIM_DEFECTS");
        SimulatedBoardTest::SetUp();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(stateFolder.filePath(QStringLiteral("config"))));
        openMainWindow();
    }
    void TearDown() override
    {
        setQuestionAnswerer({});
        form.reset();
        qunsetenv("MX7730_SIM_DEFECTS");
        qunsetenv("MX7730_SIM_TIME_SCALE");
        SimulatedBoardTest::TearDown();
    }

    void openMainWindow()
    {
        form.reset();
        mx7730sim::reset();
        form = std::make_unique<MainWindow>();
        form->btnCommunication->click();
        form->btnActivate->click();
        ASSERT_NE(form->session().activeHandle(), InvalidDeviceHandle);
        ASSERT_TRUE(form->btnAcceptance->isEnabled());
        window = form->acceptanceWindow();
        window->show();
        // The window remembers the last choice, and the settings' file is one for the whole run.
        window->cbShutterOutput->setCurrentIndex(window->cbShutterOutput->findData(9));
    }

    // Starts the test into a folder of its own; returns when it has ended.
    void runInto(const QString &name)
    {
        folder = stateFolder.filePath(name);
        window->edtReportFolder->setText(folder);
        window->btnStartAcceptance->click();
    }

    QString status(const QString &id) const
    {
        const int row = int(acceptanceCheckIds().indexOf(id));
        return row < 0 ? QString() : window->twAcceptanceChecks->item(row, 1)->text();
    }
    QStringList idsWithStatus(const QString &wanted) const
    {
        QStringList ids;
        for (const QString &id : acceptanceCheckIds())
            if (status(id) == wanted)
                ids << id;
        return ids;
    }

    QJsonObject savedReport() const
    {
        QFile file(QDir(folder).filePath(QStringLiteral("acceptance.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // What the main window has after the test: the device active, Start enabled, and the device
    // free to measure (a run still going would refuse a new one).
    void expectMainWindowCanMeasure()
    {
        EXPECT_NE(form->session().activeHandle(), InvalidDeviceHandle);
        ASSERT_TRUE(form->btnStartMeasurement->isEnabled());
        EXPECT_TRUE(form->btnAcceptance->isEnabled());
        form->edtNrOfScans->setText(QStringLiteral("1"));
        bool fetched = false;
        const QMetaObject::Connection connection = QObject::connect(
            &form->session(), &DeviceSession::scanFinished, [&](const ScanReport &report) { fetched = report.fetched; });
        form->btnStartMeasurement->click();
        EXPECT_TRUE(waitFor([&] { return fetched; })) << messages.texts.join(QLatin1Char('|')).toStdString();
        QObject::disconnect(connection);
        EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    }

    std::unique_ptr<MainWindow> form;
    AcceptanceWindow *window = nullptr;
    QString folder;
};

TEST_F(AcceptanceWindowEndToEnd, AHealthyDevicePassesAndADefectFailsItsOwnCheck)
{
    struct Case {
        const char *defects;
        QStringList failing;
    };
    const Case cases[] = {{"", {}}, {"stuck-input=2", {QStringLiteral("digital-loopback")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.defects);
        qputenv("MX7730_SIM_DEFECTS", c.defects);
        openMainWindow();
        // A folder suggested from the device and the time.
        EXPECT_TRUE(window->edtReportFolder->text().contains(QStringLiteral("acceptance-%1-").arg(QLatin1String(Serial))))
            << window->edtReportFolder->text().toStdString();
        runInto(QString::fromLatin1(c.defects).isEmpty() ? QStringLiteral("healthy") : QStringLiteral("defect"));

        EXPECT_EQ(idsWithStatus(QStringLiteral("FAIL")), c.failing);
        EXPECT_EQ(idsWithStatus(QStringLiteral("pass")).size() + c.failing.size(), std::size_t(acceptanceCheckIds().size()));
        const QString verdict = c.failing.isEmpty() ? QStringLiteral("PASS") : QStringLiteral("FAIL");
        EXPECT_EQ(window->lblVerdict->text(), verdict);
        // The figure and limit of a judged check, as the report has them.
        const int timing = int(acceptanceCheckIds().indexOf(QStringLiteral("timing")));
        EXPECT_TRUE(window->twAcceptanceChecks->item(timing, 2)->text().startsWith(QLatin1String("spectra lost: 0")));
        EXPECT_EQ(window->twAcceptanceChecks->item(timing, 3)->text(), QStringLiteral("at most 0 spectra"));

        // The report's two files, as the command line writes them.
        const QJsonObject report = savedReport();
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), verdict.toLower());
        EXPECT_EQ(report.value(QStringLiteral("device")).toObject().value(QStringLiteral("serialNumber")).toString(),
                  QLatin1String(Serial));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("acceptance.pdf"))));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("frames/01-dark-short.h5"))));
        EXPECT_TRUE(window->lblAcceptanceState->text().contains(QDir::toNativeSeparators(folder)));
        // The run is kept in the bench's results, newest first.
        {
            ResultsLocation bench;
            bench.path = benchDatabasePath();
            ResultsStore store;
            ASSERT_TRUE(store.open(bench)) << store.error().toStdString();
            std::vector<RunSummary> runs;
            ASSERT_TRUE(store.listRuns({QLatin1String(Serial), {}, {}, {}, {}, {}}, runs));
            ASSERT_FALSE(runs.empty()) << window->lblAcceptanceState->text().toStdString();
            EXPECT_EQ(runs.front().verdict, verdict.toLower());
            EXPECT_EQ(store.run(runs.front().id)->checks.size(), std::size_t(acceptanceCheckIds().size()));
            // The window lists the device's runs, this one at the top.
            ASSERT_EQ(window->twAcceptanceHistory->rowCount(), int(runs.size()));
            EXPECT_EQ(window->twAcceptanceHistory->item(0, 0)->text(), runs.front().startTime);
            EXPECT_EQ(window->twAcceptanceHistory->item(0, 3)->text(), verdict.toLower());
        }
        // The frames were drawn: a whole one is on the chart.
        EXPECT_EQ(window->chartAcceptance->series()->count(), Pixels);

        // The buttons open the files on the desktop.
        QStringList opened;
        setDesktopOpener([&](const QString &path) {
            opened << path;
            return true;
        });
        window->btnOpenReportPdf->click();
        window->btnOpenReportFolder->click();
        setDesktopOpener({});
        EXPECT_EQ(opened, QStringList({QDir(folder).filePath(QStringLiteral("acceptance.pdf")), folder}));

        window->btnCloseAcceptance->click();
        EXPECT_FALSE(window->isVisible());
        expectMainWindowCanMeasure();
    }
}

TEST_F(AcceptanceWindowEndToEnd, StopOrClosingMidRunLeavesTheDeviceActiveAndStartEnabled)
{
    // At the board's own pace: the run stopped has seconds to go, so a device left measuring
    // would refuse the main window's run below.
    qputenv("MX7730_SIM_TIME_SCALE", "1");
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing the window" : "Stop");
        openMainWindow();
        // The operator's hand, at the first of the six 500 ms dark frames (after the 16 short ones).
        bool acted = false;
        int scans = 0;
        const QMetaObject::Connection connection =
            QObject::connect(&form->session(), &DeviceSession::scanFinished, window, [&] {
                if (acted || ++scans < 17)
                    return;
                acted = true;
                if (closing)
                    window->close();
                else
                    window->btnStopAcceptance->click();
            });
        runInto(closing ? QStringLiteral("closed") : QStringLiteral("stopped"));
        QObject::disconnect(connection);
        ASSERT_TRUE(acted);

        ASSERT_TRUE(window->report().has_value());
        EXPECT_TRUE(window->report()->stopped);
        // Stopped is no verdict on the device: incomplete, and nothing it cut short failed.
        EXPECT_EQ(window->lblVerdict->text(), QStringLiteral("INCOMPLETE"));
        EXPECT_TRUE(idsWithStatus(QStringLiteral("FAIL")).isEmpty());
        EXPECT_TRUE(window->lblAcceptanceState->text().startsWith(QLatin1String("Stopped"))) << window->lblAcceptanceState->text().toStdString();
        EXPECT_EQ(status(QStringLiteral("communication")), QStringLiteral("pass"));
        EXPECT_EQ(status(QStringLiteral("linearity")), QStringLiteral("not measured"));
        EXPECT_EQ(savedReport().value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
        EXPECT_EQ(window->isVisible(), !closing);
        EXPECT_TRUE(window->btnStartAcceptance->isEnabled());
        EXPECT_FALSE(window->btnStopAcceptance->isEnabled());
        // The shutter is open again: the device gives light, as it did before the test.
        EXPECT_EQ(form->session().digitalOutputLevel(9).value_or(0), 0);
        window->hide();
        expectMainWindowCanMeasure();
    }
}

TEST_F(AcceptanceWindowEndToEnd, WithoutAShutterOutputTheOperatorSwitchesTheLight)
{
    window->cbShutterOutput->setCurrentIndex(window->cbShutterOutput->findData(-1));
    ASSERT_EQ(window->cbShutterOutput->currentText(), QStringLiteral("none: ask me"));
    // The operator covers the entrance with the simulated board's own shutter.
    QStringList asked;
    setQuestionAnswerer([&](const QString &text) {
        asked << text;
        form->session().setDigitalOutput(9, text == CoverEntranceText ? 1 : 0);
        return true;
    });
    runInto(QStringLiteral("attended"));
    EXPECT_EQ(asked, QStringList({CoverEntranceText, UncoverEntranceText}));
    // Every check measured and passed but lag, which a hand cannot switch fast enough for.
    EXPECT_EQ(idsWithStatus(QStringLiteral("not measured")), QStringList{QStringLiteral("lag")});
    EXPECT_EQ(idsWithStatus(QStringLiteral("pass")).size(), std::size_t(acceptanceCheckIds().size() - 1));
    EXPECT_EQ(window->lblVerdict->text(), QStringLiteral("INCOMPLETE"));

    // Cancel at the first instruction ends the test as Stop does.
    asked.clear();
    setQuestionAnswerer([&](const QString &text) {
        asked << text;
        return false;
    });
    runInto(QStringLiteral("cancelled"));
    EXPECT_EQ(asked, QStringList{CoverEntranceText});
    ASSERT_TRUE(window->report().has_value());
    EXPECT_TRUE(window->report()->stopped);
    EXPECT_EQ(status(QStringLiteral("dark")), QStringLiteral("not measured"));
    window->hide();
    expectMainWindowCanMeasure();
}

TEST_F(AcceptanceWindowEndToEnd, FolderAndLimitsAreChosenAndAnUnusableLimitsFileStartsNothing)
{
    const QString chosenFolder = stateFolder.filePath(QStringLiteral("chosen"));
    const QString limits = stateFolder.filePath(QStringLiteral("limits.json"));
    setFolderChooser([&](QWidget *, const QString &, const QString &) { return chosenFolder; });
    setOpenFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return limits; });
    window->btnReportFolder->click();
    window->btnLimitsFile->click();
    setFolderChooser({});
    setOpenFileChooser({});
    EXPECT_EQ(window->edtReportFolder->text(), chosenFolder);
    EXPECT_EQ(window->edtLimitsFile->text(), limits);

    QFile file(limits);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"detectors": {"10": {"noise": 1}}})");
    file.close();
    window->btnStartAcceptance->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("unknown limit 'noise'"))) << messages.texts.front().toStdString();
    EXPECT_FALSE(window->report().has_value());
    EXPECT_FALSE(QDir(chosenFolder).exists());
    messages.texts.clear();

    // A usable file is named in the report, and the next folder is suggested beside this one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"detectors": {"10": {"temporalNoiseMaxCounts": 1}}})");
    file.close();
    window->btnStartAcceptance->click();
    folder = chosenFolder;
    EXPECT_EQ(savedReport().value(QStringLiteral("limits")).toObject().value(QStringLiteral("name")).toString(), limits);
    EXPECT_EQ(idsWithStatus(QStringLiteral("FAIL")), QStringList{QStringLiteral("dark")});
    EXPECT_EQ(QFileInfo(window->suggestedReportFolder()).absolutePath(), QFileInfo(stateFolder.path()).absoluteFilePath());
}

TEST_F(AcceptanceWindowEndToEnd, NamesItsDeviceStartsEmptyForAnotherAndNeverOverwritesAReport)
{
    EXPECT_TRUE(window->lblDeviceUnderTest->text().startsWith(QLatin1String(Serial))) << window->lblDeviceUnderTest->text().toStdString();
    runInto(QStringLiteral("first"));
    ASSERT_EQ(window->lblVerdict->text(), QStringLiteral("PASS"));
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString first = QDir(folder).filePath(QStringLiteral("acceptance.json"));
    const QByteArray earlier = bytesOf(first);
    ASSERT_FALSE(earlier.isEmpty());

    // The same folder again: the earlier report stays, the new run gets a folder of its own in it.
    window->edtReportFolder->setText(folder);
    window->btnStartAcceptance->click();
    EXPECT_EQ(bytesOf(first), earlier);
    const QStringList own = QDir(folder).entryList({QStringLiteral("%1-*").arg(QLatin1String(Serial))}, QDir::Dirs);
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(own.front() + QStringLiteral("/acceptance.json"))));

    // Another device: the window shows nothing of the last one's test, and names the new one.
    window->hide();
    ASSERT_TRUE(mx7730sim::attachDevice("2301009U9", 10, 2048));
    ASSERT_TRUE(waitFor([&] {
        const QTableWidgetItem *item = form->sgShowList->item(1, 0);
        return item && item->text() == QLatin1String("2301009U9");
    }));
    form->btnDeactivate->click();
    form->sgShowList->selectRow(1);
    form->sgShowListClick();
    form->btnActivate->click();
    ASSERT_EQ(form->session().activeSerialNumber(), QStringLiteral("2301009U9"));
    window->show();
    EXPECT_TRUE(window->lblDeviceUnderTest->text().startsWith(QLatin1String("2301009U9")))
        << window->lblDeviceUnderTest->text().toStdString();
    EXPECT_TRUE(window->lblVerdict->text().isEmpty());
    EXPECT_EQ(idsWithStatus(QString()).size(), std::size_t(acceptanceCheckIds().size()));
    EXPECT_FALSE(window->btnOpenReportPdf->isEnabled());
}

// A second device attached, and the window showing it beside the active one.
class SeveralDevicesEndToEnd : public AcceptanceWindowEndToEnd {
protected:
    void attachOther()
    {
        ASSERT_TRUE(mx7730sim::attachDevice(other.toStdString().c_str(), 10, 2048));
        ASSERT_TRUE(waitFor([&] {
            const QTableWidgetItem *item = form->sgShowList->item(1, 0);
            return item && item->text() == other;
        }));
        window->hide();
        window->show();
    }
    QListWidgetItem *itemOf(const QString &serial) const
    {
        QListWidget *devices = window->lwAcceptanceDevices;
        for (int row = 0; row < devices->count(); ++row)
            if (devices->item(row)->data(Qt::UserRole).toString() == serial)
                return devices->item(row);
        return nullptr;
    }
    QJsonObject reportOf(const QString &serial) const
    {
        QFile file(QDir(folder).filePath(serial + QStringLiteral("/acceptance.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    const QString other = QStringLiteral("2301009U9");
};

TEST_F(SeveralDevicesEndToEnd, TickedDevicesAreTestedAtOnceEachIntoAFolderOfItsOwn)
{
    attachOther();
    // Both attached devices offered, the active one ticked.
    ASSERT_EQ(window->lwAcceptanceDevices->count(), 2);
    ASSERT_NE(itemOf(QLatin1String(Serial)), nullptr);
    ASSERT_NE(itemOf(other), nullptr);
    EXPECT_EQ(itemOf(QLatin1String(Serial))->checkState(), Qt::Checked);
    EXPECT_EQ(itemOf(other)->checkState(), Qt::Unchecked);

    // Several devices need the shutter output: nobody is asked for two lights.
    itemOf(other)->setCheckState(Qt::Checked);
    window->cbShutterOutput->setCurrentIndex(window->cbShutterOutput->findData(-1));
    runInto(QStringLiteral("unattended"));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("shutter output")));
    EXPECT_FALSE(QDir(folder).exists(other));
    messages.texts.clear();

    window->cbShutterOutput->setCurrentIndex(window->cbShutterOutput->findData(9));
    runInto(QStringLiteral("several"));
    EXPECT_FALSE(window->isRunning());
    EXPECT_EQ(window->lblVerdict->text(), QStringLiteral("PASS"));
    for (const QString &serial : {QString::fromLatin1(Serial), other}) {
        SCOPED_TRACE(serial.toStdString());
        const QJsonObject report = reportOf(serial);
        EXPECT_EQ(report.value(QStringLiteral("device")).toObject().value(QStringLiteral("serialNumber")).toString(), serial);
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(serial + QStringLiteral("/frames/01-dark-short.h5"))));
        EXPECT_EQ(itemOf(serial)->text(), serial + QStringLiteral(": PASS"));
    }

    // The active device not ticked: only the other one is tested, the active one's table stays empty.
    itemOf(QLatin1String(Serial))->setCheckState(Qt::Unchecked);
    runInto(QStringLiteral("other only"));
    EXPECT_EQ(reportOf(other).value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
    EXPECT_FALSE(QDir(folder).exists(QLatin1String(Serial)));
    EXPECT_EQ(itemOf(other)->text(), other + QStringLiteral(": PASS"));
    EXPECT_EQ(itemOf(QLatin1String(Serial))->text(), QLatin1String(Serial));
    EXPECT_TRUE(window->lblVerdict->text().isEmpty());
    EXPECT_TRUE(window->btnStartAcceptance->isEnabled());
    // The other device was closed again: the main window measures on as before.
    window->hide();
    expectMainWindowCanMeasure();
}

TEST_F(SeveralDevicesEndToEnd, ADeviceTheSideBySideWindowHoldsIsNotOffered)
{
    attachOther();
    ASSERT_NE(itemOf(other), nullptr);
    window->hide();
    form->btnSideBySide->click();
    SideBySideWindow *sideBySide = form->sideBySideWindow();
    ASSERT_NE(sideBySide, nullptr);
    ASSERT_TRUE(waitFor([&] { return sideBySide->holdsDevice(other); }));
    window->show();
    EXPECT_EQ(itemOf(other), nullptr);
    ASSERT_NE(itemOf(QLatin1String(Serial)), nullptr);
    EXPECT_EQ(itemOf(QLatin1String(Serial))->checkState(), Qt::Checked);

    // Closed there, it is offered here again.
    window->hide();
    sideBySide->close();
    ASSERT_FALSE(sideBySide->holdsDevice(other));
    EXPECT_TRUE(waitFor([&] {
        window->hide();
        window->show();
        return itemOf(other) && (itemOf(other)->flags() & Qt::ItemIsUserCheckable);
    }));
}

TEST_F(SeveralDevicesEndToEnd, StopEndsEveryDevicesTest)
{
    // At the board's own pace, so that both tests have seconds to go when Stop is clicked.
    qputenv("MX7730_SIM_TIME_SCALE", "1");
    attachOther();
    ASSERT_NE(itemOf(other), nullptr);
    itemOf(other)->setCheckState(Qt::Checked);
    bool stopped = false;
    int scans = 0;
    const QMetaObject::Connection connection = QObject::connect(&form->session(), &DeviceSession::scanFinished, window, [&] {
        if (stopped || ++scans < 17)
            return;
        stopped = true;
        window->btnStopAcceptance->click();
    });
    runInto(QStringLiteral("stopped"));
    QObject::disconnect(connection);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->btnStartAcceptance->isEnabled());
    for (const QString &serial : {QString::fromLatin1(Serial), other}) {
        SCOPED_TRACE(serial.toStdString());
        EXPECT_EQ(reportOf(serial).value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
        EXPECT_EQ(itemOf(serial)->text(), serial + QStringLiteral(": INCOMPLETE"));
    }
    window->hide();
    expectMainWindowCanMeasure();
}

}  // namespace
