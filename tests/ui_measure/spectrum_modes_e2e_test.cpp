// The live spectrum's modes on the simulated board, through the main window: a dark taken with
// the shutter closed and a reference with it open, the lamp's transmittance against itself, the
// flag on a dark of other settings, held traces and their export, and the peak list.
#include "main_window.h"
#include "acceptance/acceptance_runner.h"
#include "chart_widget.h"
#include "file_dialog.h"
#include "live_spectrum_tools.h"
#include "session/message_window.h"
#include "message_box.h"
#include "mx7730_sim.h"
#include "peak_list_window.h"
#include "qstring_printer.h"
#include "question_box.h"
#include "shutter_output_setting.h"
#include "simulated_board.h"
#include "spectrum/spectrum_export.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum_check.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t ShutterOutput = 9;   // the simulated board's

class SpectrumModesEndToEnd : public SimulatedBoardTest {
protected:
    SpectrumModesEndToEnd() : SimulatedBoardTest("MODE2048:10:2048", "5") {}
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(mx7730sim::setTimeScale(0.05));
        form = std::make_unique<MainWindow>();
        form->btnCommunication->click();
        form->sgShowList->setCurrentCell(0, 0);
        form->btnActivate->click();
        ASSERT_NE(form->session().device().ActiveHandle, InvalidDeviceHandle);
        form->edtStartPixel->setText("0");
        form->edtStopPixel->setText("2047");
        form->edtIntegrationTime->setText("20");
        form->edtNrOfAverages->setText("1");
        form->edtNrOfScans->setText("-1");
    }
    void TearDown() override
    {
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    // Takes a dark (shutter closed) or a reference through its button, averaging `count` spectra
    // of a run the taking starts and stops.
    void take(StoredKind kind, int count)
    {
        ASSERT_EQ(form->session().setDigitalOutput(ShutterOutput, kind == StoredKind::Dark ? 1 : 0), 0);
        form->spnTakeSpectra->setValue(count);
        (kind == StoredKind::Dark ? form->btnTakeDark : form->btnTakeReference)->click();
        ASSERT_TRUE(waitFor([&] { return !form->spectrumTools().isTaking() && form->btnStartMeasurement->isEnabled(); }));
        ASSERT_TRUE(waitFor([&] { return form->session().messageQueue().waiting() == 0; }));
    }

    void measure(int scans)
    {
        form->edtNrOfScans->setText(QString::number(scans));
        form->btnStartMeasurement->click();
        ASSERT_TRUE(waitFor([&] { return form->btnStartMeasurement->isEnabled(); }));
        ASSERT_TRUE(waitFor([&] { return form->session().messageQueue().waiting() == 0 && !form->liveValuesWaiting(); }));
    }

    void setMode(SpectrumMode mode)
    {
        form->cbSpectrumMode->setCurrentIndex(int(std::find(std::begin(SpectrumModes), std::end(SpectrumModes), mode) - std::begin(SpectrumModes)));
    }

    // The chart's finite values.
    std::vector<double> shownValues() const
    {
        std::vector<double> values;
        const LineSeries &series = *form->Chart1->series();
        for (qsizetype i = 0; i < series.count(); ++i)
            if (std::isfinite(series.y(i)))
                values.push_back(series.y(i));
        return values;
    }

    static double median(std::vector<double> values)
    {
        std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    std::unique_ptr<MainWindow> form;
};

TEST_F(SpectrumModesEndToEnd, TheLampAgainstItselfIsAHundredPercentAndNoAbsorbance)
{
    take(StoredKind::Dark, 5);
    const StoredSpectrum &dark = form->spectrumTools().stored(StoredKind::Dark);
    ASSERT_EQ(dark.spectra, 5);
    EXPECT_EQ(dark.values.size(), 2048u);
    EXPECT_EQ(dark.conditions, (SpectrumConditions{0, 2047, 20.0f, 1}));
    EXPECT_TRUE(form->StatusBar1Panel4->text().startsWith("Dark: 5 x ")) << form->StatusBar1Panel4->text();
    // The run the taking started was stopped after it.
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());

    take(StoredKind::Reference, 5);
    const StoredSpectrum &reference = form->spectrumTools().stored(StoredKind::Reference);
    ASSERT_EQ(reference.spectra, 5);
    // The lamp stands far above the dark.
    EXPECT_GT(*std::max_element(reference.values.begin(), reference.values.end()),
              *std::max_element(dark.values.begin(), dark.values.end()) + 1000);

    setMode(SpectrumMode::Transmittance);
    EXPECT_EQ(form->Chart1->valueTitle(), "Transmittance %");
    EXPECT_TRUE(form->Chart1->isLeftAxisAutomatic());
    measure(5);
    std::vector<double> values = shownValues();
    ASSERT_GT(values.size(), 1000u);
    EXPECT_NEAR(median(values), 100.0, 2.0);
    EXPECT_EQ(form->Chart1->spectrumInfo().valueColumn, "transmittance_percent");

    setMode(SpectrumMode::Absorbance);
    values = shownValues();
    ASSERT_GT(values.size(), 1000u);
    EXPECT_NEAR(median(values), 0.0, 0.01);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }));

    // Counts again: the chart as the Parts have it.
    setMode(SpectrumMode::Counts);
    EXPECT_FALSE(form->Chart1->isLeftAxisAutomatic());
    EXPECT_EQ(form->Chart1->visibleLeftMinimum(), -100.0);
    EXPECT_EQ(form->Chart1->visibleLeftMaximum(), 16500.0);
    EXPECT_EQ(form->Chart1->valueTitle(), "Counts");
    EXPECT_TRUE(form->Chart1->titlesOnScreen());

    // Each mode's title, value column and CSV mode line are the core's, as the command line's.
    for (const SpectrumMode mode : SpectrumModes) {
        SCOPED_TRACE(spectrumModeName(mode).toStdString());
        setMode(mode);
        const ModeDescription description = describeMode(mode);
        EXPECT_EQ(form->Chart1->valueTitle(), description.text);
        EXPECT_TRUE(form->Chart1->titlesOnScreen()) << "axis titles in every mode";
        EXPECT_EQ(form->Chart1->spectrumInfo().mode, description.csvMode);
        EXPECT_EQ(form->Chart1->spectrumInfo().valueColumn, description.valueColumn);
        const QString csv = spectrumCsv(form->spectrumTools().shown(), form->Chart1->spectrumInfo());
        EXPECT_EQ(csv.contains(QStringLiteral("# mode: ") + description.csvMode + QLatin1Char('\n')),
                  !description.csvMode.isEmpty());
    }
}

TEST_F(SpectrumModesEndToEnd, ADarkOfOtherSettingsIsFlaggedAndNotAppliedUntilConfirmed)
{
    form->show();
    processPostedEvents();
    const int width = form->width();
    take(StoredKind::Dark, 3);
    setMode(SpectrumMode::Dark);
    form->edtIntegrationTime->setText("40");
    measure(2);
    EXPECT_EQ(form->Chart1->series()->count(), 0);
    const QString status = form->StatusBar1Panel4->text();
    EXPECT_TRUE(status.contains("dark taken at other settings")) << status;
    // It says where each way out is; however long, it leaves the window as wide as it was.
    EXPECT_TRUE(status.contains("\"Take dark\"") && status.contains("chart's menu")) << status;
    QCoreApplication::processEvents();
    EXPECT_EQ(form->width(), width);
    EXPECT_EQ(form->StatusBar1Panel4->toolTip(), status);
    EXPECT_TRUE(form->spectrumTools().storedMismatched(StoredKind::Dark));

    form->spectrumTools().confirmStored(StoredKind::Dark);
    measure(2);
    EXPECT_EQ(form->Chart1->series()->count(), 2048);
    EXPECT_FALSE(form->StatusBar1Panel4->text().contains("other settings")) << form->StatusBar1Panel4->text();

    // Retaken at the new settings, it fits them without a confirmation.
    take(StoredKind::Dark, 2);
    EXPECT_FALSE(form->spectrumTools().stored(StoredKind::Dark).confirmedFor.has_value());
    EXPECT_FALSE(form->spectrumTools().storedMismatched(StoredKind::Dark));
}

// "Take dark" switches the light off itself: through the shutter output chosen in the chart's
// menu (shared with the acceptance window), or by asking the operator to cover the entrance. A
// lit dark and a saturated reference are kept only when the operator confirms; refused, the one
// before stays in use.
TEST_F(SpectrumModesEndToEnd, ADarkIsTakenInTheDarkAndALitDarkOrSaturatedReferenceOnlyWhenConfirmed)
{
    QStringList asked, told;
    bool coverWhenAsked = true, keepWhenWarned = false;
    const QuestionAnswerer previousAnswerer = setQuestionAnswerer([&](const QString &text) {
        asked << text;
        if (text == CoverEntranceText) {
            form->session().setDigitalOutput(ShutterOutput, coverWhenAsked ? 1 : 0);
            return true;
        }
        return keepWhenWarned;
    });
    const MessageSink previousSink = setMessageSink([&](const QString &text) {
        told << text;
        if (text.startsWith("Uncover the entrance"))
            form->session().setDigitalOutput(ShutterOutput, 0);
    });
    const auto chooseShutter = [&](const char *action) {
        QKeyEvent menuKey(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QApplication::sendEvent(form->Chart1, &menuKey);
        QMenu *menu = form->Chart1->findChildren<QMenu *>(QStringLiteral("ChartMenu")).constLast();
        QAction *choice = menu->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(choice, nullptr) << action;
        choice->trigger();
        menu->close();
    };
    const auto press = [&](QPushButton *button, int count) {
        asked.clear();
        told.clear();
        form->spnTakeSpectra->setValue(count);
        button->click();
        ASSERT_TRUE(waitFor([&] { return !form->spectrumTools().isTaking() && form->btnStartMeasurement->isEnabled(); }))
            << form->spectrumTools().isTaking() << " " << form->spectrumTools().takenSoFar() << " " << form->btnStartMeasurement->isEnabled()
            << " asked " << asked.join('|').toStdString() << " told " << told.join('|').toStdString();
    };
    const auto darkOf = [&] { return checkDark(form->spectrumTools().stored(StoredKind::Dark)); };
    // The lamp shines on the entrance throughout: only the shutter or the operator darkens it.
    ASSERT_EQ(form->session().setDigitalOutput(ShutterOutput, 0), 0);

    // The board's output, chosen by name: closed for the dark and open again after, nobody asked.
    chooseShutter("actShutterOutput9");
    EXPECT_EQ(shutterOutputSetting(), std::optional<uint8_t>(ShutterOutput));
    ASSERT_NO_FATAL_FAILURE(press(form->btnTakeDark, 3));
    EXPECT_EQ(form->spectrumTools().stored(StoredKind::Dark).spectra, 3);
    EXPECT_FALSE(darkOf().needsConfirmation()) << darkOf().warning().toStdString();
    EXPECT_TRUE(asked.isEmpty() && told.isEmpty()) << asked.join('|').toStdString() << told.join('|').toStdString();
    ASSERT_NO_FATAL_FAILURE(press(form->btnTakeReference, 2));
    EXPECT_TRUE(asked.isEmpty()) << asked.join('|').toStdString();
    EXPECT_GT(form->spectrumTools().stored(StoredKind::Reference).values[1000],
              form->spectrumTools().stored(StoredKind::Dark).values[1000] + 1000) << "the shutter was left closed";

    // Within a run going on: the spectra integrating while the shutter closed are left out.
    form->edtNrOfScans->setText("-1");
    form->btnStartMeasurement->click();
    ASSERT_TRUE(waitFor([&] { return form->session().run().ScanCount > 5; }));
    form->spnTakeSpectra->setValue(3);
    form->btnTakeDark->click();
    ASSERT_TRUE(waitFor([&] { return !form->spectrumTools().isTaking(); }));
    EXPECT_FALSE(darkOf().needsConfirmation()) << darkOf().warning().toStdString();
    form->btnStopMeasurement->click();
    ASSERT_TRUE(waitFor([&] { return form->btnStartMeasurement->isEnabled(); }));

    // None: the operator is asked to cover the entrance, and to uncover it after.
    chooseShutter("actShutterOutputNone");
    EXPECT_EQ(shutterOutputSetting(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(press(form->btnTakeDark, 2));
    EXPECT_EQ(asked, QStringList{CoverEntranceText});
    EXPECT_EQ(told, QStringList{"Uncover the entrance of the spectrometer."});
    EXPECT_EQ(form->spectrumTools().stored(StoredKind::Dark).spectra, 2);
    EXPECT_FALSE(darkOf().needsConfirmation());

    // An operator who does not cover it: the lit dark is refused, or kept when confirmed.
    coverWhenAsked = false;
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        keepWhenWarned = keep;
        ASSERT_NO_FATAL_FAILURE(press(form->btnTakeDark, 4));
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[1].startsWith("The dark holds ") && asked[1].endsWith("Use it all the same?")) << asked[1].toStdString();
        EXPECT_EQ(form->spectrumTools().stored(StoredKind::Dark).spectra, keep ? 4 : 2);
        EXPECT_EQ(darkOf().needsConfirmation(), keep);
    }

    // A saturated reference, taken at a long integration time or loaded, likewise.
    form->edtIntegrationTime->setText("400");
    const int referenceBefore = form->spectrumTools().stored(StoredKind::Reference).spectra;
    keepWhenWarned = false;
    ASSERT_NO_FATAL_FAILURE(press(form->btnTakeReference, 3));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("The reference holds ")) << asked[0].toStdString();
    EXPECT_EQ(form->spectrumTools().stored(StoredKind::Reference).spectra, referenceBefore);
    EXPECT_TRUE(form->StatusBar1->currentMessage().contains("not kept")) << form->StatusBar1->currentMessage().toStdString();

    setQuestionAnswerer(previousAnswerer);
    setMessageSink(previousSink);
}

TEST_F(SpectrumModesEndToEnd, HeldTracesOverlayTheLiveOneAndAreExportedWithIt)
{
    measure(2);
    for (std::size_t i = 0; i < LiveSpectrumTools::MostHeldTraces; ++i)
        form->holdTrace();
    form->holdTrace();   // one too many: refused
    ASSERT_EQ(form->spectrumTools().heldTraces().size(), LiveSpectrumTools::MostHeldTraces);
    EXPECT_EQ(form->Chart1->overlays().size(), LiveSpectrumTools::MostHeldTraces);
    for (std::size_t i = 2; i < LiveSpectrumTools::MostHeldTraces; ++i)
        form->removeHeldTrace(2);
    ASSERT_EQ(form->Chart1->overlays().size(), 2u);
    EXPECT_NE(form->Chart1->overlays()[0].colour, form->Chart1->overlays()[1].colour);

    QTemporaryDir folder;
    const QString path = folder.filePath("held.csv");
    const SaveFileChooser before = setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return path; });
    form->Chart1->saveSpectrumAsCsv();
    setSaveFileChooser(before);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    const int header = int(lines.indexOf("pixel,wavelength_nm,counts,saturated,held_1,held_2"));
    ASSERT_GE(header, 0) << lines.join('\n');
    EXPECT_EQ(lines.size() - header - 1, 2048);
    EXPECT_EQ(lines[header + 1].split(',').size(), 6);
}

TEST_F(SpectrumModesEndToEnd, ThePeakListNamesTheLampsLinesAndCanBeCopied)
{
    form->btnPeakList->click();
    PeakListWindow *list = form->peakListWindow();
    ASSERT_NE(list, nullptr);
    measure(2);
    // The table rests a moment between refreshes; it then shows the last spectrum's lines.
    ASSERT_TRUE(waitFor([&] {
        return list->tblPeaks->model()->rowCount() > 0
            && std::size_t(list->tblPeaks->model()->rowCount()) == form->Chart1->peakLabels().size();
    }));
    EXPECT_TRUE(list->tableText().startsWith("pixel\twavelength_nm\tfwhm_nm\theight\tsaturated\n"));
    // The table shows what the copy holds: the first line's wavelength and pixel.
    const QStringList firstLine = list->tableText().split('\n')[1].split('\t');
    const QAbstractItemModel *table = list->tblPeaks->model();
    EXPECT_EQ(table->data(table->index(0, 0)).toString(), QString::number(firstLine[1].toDouble(), 'f', 2));
    EXPECT_EQ(table->data(table->index(0, 3)).toString(), firstLine[0]);
    // It says how many lines it holds, and saves them as CSV: a header and a line per peak.
    const int before = list->tblPeaks->model()->rowCount();
    EXPECT_EQ(control<QLabel>(list, "lblPeakCount")->text(), QStringLiteral("%1 lines").arg(before));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const SaveFileChooser saved = setSaveFileChooser(
        [&](QWidget *, const QString &, const QString &, const QString &) { return folder.filePath("peaks"); });
    control<QPushButton>(list, "btnSavePeaks")->click();
    setSaveFileChooser(saved);
    QFile csv(folder.filePath("peaks.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(rows[0], "pixel,wavelength_nm,fwhm_nm,height,saturated");
    EXPECT_EQ(rows[1].split(',')[0], firstLine[0]);
    // A stricter threshold lists fewer lines, at once.
    list->spnPeakThreshold->setValue(0.9);
    EXPECT_LT(list->tblPeaks->model()->rowCount(), before);
    EXPECT_EQ(control<QLabel>(list, "lblPeakCount")->text().section(' ', 0, 0).toInt(), list->tblPeaks->model()->rowCount());
    list->close();
    EXPECT_TRUE(form->Chart1->peakLabels().empty());
}

} // namespace
