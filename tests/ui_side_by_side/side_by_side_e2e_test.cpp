// The devices side by side on the simulated board's two spectrometers: started, shown and stopped
// together, recorded one file each, a device the main window has kept to itself, and a device
// unplugged during the run.
#include "chart_widget.h"
#include "main_window.h"
#include "mx7730_sim.h"
#include "qstring_printer.h"
#include "question_box.h"
#include "recording/recording_reader.h"
#include "side_by_side_window.h"
#include "simulated_board.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// Drives the side-by-side window by clicking its real controls against two simulated
// spectrometers. The fixture builds the main window and opens communication; each test then calls
// openWindow, which returns once the expected number of devices reports Ready. Controls of one
// device are looked up by control name plus serial number. Results arrive while events are
// processed, so they are polled with waitFor rather than read straight after a click. Device
// trouble is expected in that device's state label, while messages.texts collects what the program
// would tell the operator in a message.
const QString Tcd = QStringLiteral("2301001U1");   // 3648 pixels
const QString Ilx = QStringLiteral("2301002U2");   // 2048 pixels

class SideBySideEndToEnd : public SimulatedBoardTest {
protected:
    // The order matters: Tcd comes first and Ilx second, so they sit in rows 0 and 1 of the main
    // window's list and in the same order in the side-by-side window.
    SideBySideEndToEnd() : SimulatedBoardTest("2301001U1:5:3648,2301002U2:10:2048") {}

    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it is checked
        // here before anything relies on the board.
        ASSERT_FALSE(HasFatalFailure());
        // At scale 0.01 an integration of 100 ms takes about 1 ms of real time, which gives the
        // thousand spectra a second that setFastSettings counts on.
        ASSERT_TRUE(mx7730sim::setTimeScale(0.01));
        ASSERT_TRUE(folder.isValid());
        form = std::make_unique<MainWindow>();
        EXPECT_FALSE(form->btnSideBySide->isEnabled()) << "no library open, no devices to show";
        form->btnCommunication->click();
    }

    void TearDown() override
    {
        // The member would otherwise be destroyed only after TearDown, so the main window is
        // dropped by hand while the simulated board is still set up.
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    // Through the tools group's button; waits for the offered devices to be opened.
    SideBySideWindow *openWindow(int offered)
    {
        // `offered` counts only the devices that reach Ready: 2 normally, 1 when the main window
        // holds the other. A function that returns a value cannot use ASSERT, so a timeout is
        // recorded as a failure and the window is returned all the same.
        control<QPushButton>(form.get(), "btnSideBySide")->click();
        auto *window = control<SideBySideWindow>(form.get(), "frmSideBySide");
        EXPECT_EQ(window->windowTitle(), "Devices side by side");
        EXPECT_TRUE(waitFor([&] {
            int ready = 0;
            for (const QString &serial : window->serialNumbers())
                ready += state(window, serial).startsWith("Ready") ? 1 : 0;
            return ready == offered;
        }));
        return window;
    }

    template <class Control>
    static Control *of(SideBySideWindow *window, const char *name, const QString &serial)
    {
        // "edtIntegrationTime" with Tcd becomes "edtIntegrationTime_2301001U1". The array needs a
        // name of its own because constData points into it during the lookup.
        const QByteArray full = QByteArray(name) + '_' + serial.toLatin1();
        return control<Control>(window, full.constData());
    }
    static QString state(SideBySideWindow *window, const QString &serial)
    {
        return of<QLabel>(window, "lblState", serial)->text();
    }
    static int spectra(SideBySideWindow *window, const QString &serial)
    {
        // toInt gives 0 for text that is not a number, so a label without a count reads as no
        // spectra yet.
        return of<QLabel>(window, "lblSpectra", serial)->text().toInt();
    }
    static qsizetype shownPixels(SideBySideWindow *window, const QString &serial)
    {
        return of<ChartWidget>(window, "chartDevice", serial)->series()->count();
    }

    // About a thousand spectra a second at the simulator's time scale: quick, yet within what a
    // sanitized build on a machine busy with other tests fetches without losing one.
    void setFastSettings(SideBySideWindow *window, const QString &serial)
    {
        of<QLineEdit>(window, "edtIntegrationTime", serial)->setText("100");
        of<QLineEdit>(window, "edtNrOfAverages", serial)->setText("1");
    }

    bool stopAndWait(SideBySideWindow *window)
    {
        window->btnSideBySideStop->click();
        // Both buttons must have changed back before the run counts as ended. The result is false
        // on a timeout, so callers assert it before they read final states or files.
        return waitFor([&] { return window->btnSideBySideStart->isEnabled() && !window->btnSideBySideStop->isEnabled(); });
    }

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> form;
};

TEST_F(SideBySideEndToEnd, BothDevicesRunTogetherEachOnItsOwnChartAndStopTogether)
{
    SideBySideWindow *window = openWindow(2);
    ASSERT_EQ(window->serialNumbers(), (QStringList{Tcd, Ilx}));
    for (const QString &serial : {Tcd, Ilx})
        setFastSettings(window, serial);
    EXPECT_FALSE(window->btnSideBySideStop->isEnabled());

    window->btnSideBySideStart->click();
    // Checked without waiting: the click itself must lock Start and Refresh, before any spectrum
    // has arrived.
    EXPECT_FALSE(window->btnSideBySideStart->isEnabled());
    EXPECT_FALSE(window->btnSideBySideRefresh->isEnabled());
    ASSERT_TRUE(waitFor([&] { return shownPixels(window, Tcd) > 0 && shownPixels(window, Ilx) > 0; }))
        << state(window, Tcd) << " | " << state(window, Ilx);
    // Each chart shows its own device's spectrum over its own wavelengths.
    EXPECT_EQ(shownPixels(window, Tcd), 3648);
    EXPECT_EQ(shownPixels(window, Ilx), 2048);
    const ChartWidget *tcdChart = of<ChartWidget>(window, "chartDevice", Tcd);
    // Pixel 0 and pixel 3647, the last of 3648, must both lie within the axis, so the chart cuts
    // off neither end of the spectrum.
    EXPECT_GE(tcdChart->series()->x(0), tcdChart->bottomAxisMinimum());
    EXPECT_LE(tcdChart->series()->x(3647), tcdChart->bottomAxisMaximum());
    ASSERT_TRUE(waitFor([&] { return spectra(window, Tcd) >= 3 && spectra(window, Ilx) >= 3; }));
    EXPECT_TRUE(of<QLabel>(window, "lblRate", Tcd)->text().endsWith(" /s"));
    EXPECT_EQ(of<QLabel>(window, "lblWithoutSpectrum", Ilx)->text(), "0");
    EXPECT_FALSE(of<QLineEdit>(window, "edtIntegrationTime", Tcd)->isEnabled()) << "the settings hold during the run";

    // One wavelength axis: the first device on the live line, the other in its colour, both named.
    window->cbSideBySideView->setCurrentIndex(1);
    // isHidden reports whether the widget itself was hidden, whatever the visibility of its
    // parents.
    EXPECT_FALSE(window->chartSideBySide->isHidden());
    EXPECT_TRUE(of<ChartWidget>(window, "chartDevice", Tcd)->isHidden());
    // Asserted, not just expected, because the lines below index overlays()[0].
    ASSERT_TRUE(waitFor([&] { return window->chartSideBySide->overlays().size() == 1; }));
    EXPECT_EQ(window->chartSideBySide->series()->count(), 3648);
    EXPECT_EQ(window->chartSideBySide->overlays()[0].view.count, 2048u);
    EXPECT_EQ(window->chartSideBySide->overlays()[0].label, Ilx);

    ASSERT_TRUE(stopAndWait(window));
    EXPECT_EQ(state(window, Tcd), "Stopped");
    EXPECT_EQ(state(window, Ilx), "Stopped");
    const int tcdSpectra = spectra(window, Tcd);
    const int ilxSpectra = spectra(window, Ilx);
    // The condition never holds, so this is a pause that keeps processing events; a spectrum still
    // under way would show up in the counts compared below.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(spectra(window, Tcd), tcdSpectra) << "no run goes on after Stop";
    EXPECT_EQ(spectra(window, Ilx), ilxSpectra);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

TEST_F(SideBySideEndToEnd, RecordWritesOneReadableFilePerDevice)
{
    SideBySideWindow *window = openWindow(2);
    for (const QString &serial : {Tcd, Ilx})
        setFastSettings(window, serial);
    window->edtSideBySideFile->setText(folder.filePath("run"));   // the extension is added

    // Record starts the run by itself, with no click on Start. Five counted spectra per device set
    // the lower bound that the files are checked against.
    window->btnSideBySideRecord->click();
    ASSERT_TRUE(waitFor([&] { return spectra(window, Tcd) >= 5 && spectra(window, Ilx) >= 5; }))
        << state(window, Tcd) << " | " << state(window, Ilx);
    ASSERT_TRUE(stopAndWait(window));

    const struct {
        QString serial;
        uint64_t pixels;
    } devices[] = {{Tcd, 3648}, {Ilx, 2048}};
    for (const auto &device : devices) {
        SCOPED_TRACE(device.serial.toStdString());
        const QString path = folder.filePath(QStringLiteral("run-%1.h5").arg(device.serial));
        // "Stopped; " with the semicolon tells a recorded run from a plain one, whose state is
        // just "Stopped".
        EXPECT_TRUE(state(window, device.serial).startsWith(QStringLiteral("Stopped; ")))
            << state(window, device.serial);
        EXPECT_TRUE(state(window, device.serial).contains(QStringLiteral("spectra recorded to run-%1.h5").arg(device.serial)));
        RecordingReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.error();
        EXPECT_EQ(reader.header().serialNumber, device.serial);
        EXPECT_EQ(reader.pixels(), device.pixels);
        // At least 5, not exactly: spectra keep arriving between the wait above and the end of the
        // run.
        EXPECT_GE(reader.spectrumCount(), 5u);
        RecordedSpectrum first;
        ASSERT_TRUE(reader.read(0, first));
        EXPECT_EQ(first.counts.size(), device.pixels);
    }
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("run.h5"))) << "only the devices' own files";

    // Again into the same name: the files are asked about once, and kept on No.
    QStringList questions;
    // The answerer refers to the local `questions`, so the previous one has to be put back before
    // this test returns. Returning false answers No.
    const QuestionAnswerer previous = setQuestionAnswerer([&](const QString &text) {
        questions << text;
        return false;
    });
    window->btnSideBySideRecord->click();
    setQuestionAnswerer(previous);
    // One question has to name both files; one question per device would give 2 here.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("run-2301001U1.h5") && questions[0].contains("run-2301002U2.h5")) << questions[0];
    EXPECT_TRUE(window->btnSideBySideStart->isEnabled()) << "nothing started";
}

TEST_F(SideBySideEndToEnd, TheMainWindowsActiveDeviceIsNotOffered)
{
    // Row 0 is Tcd. It is activated before the other window opens, so that window finds the device
    // already taken.
    form->sgShowList->setCurrentCell(0, 0);
    form->btnActivate->click();
    ASSERT_EQ(form->session().activeSerialNumber(), Tcd);
    const DeviceHandle mainHandle = form->session().activeHandle();

    SideBySideWindow *window = openWindow(1);
    EXPECT_EQ(state(window, Tcd), "Not available: active in the main window");
    EXPECT_FALSE(window->isOffered(Tcd));
    EXPECT_TRUE(window->isOffered(Ilx));
    EXPECT_FALSE(of<QLineEdit>(window, "edtIntegrationTime", Tcd)->isEnabled());
    setFastSettings(window, Ilx);

    window->btnSideBySideStart->click();
    ASSERT_TRUE(waitFor([&] { return spectra(window, Ilx) >= 3; })) << state(window, Ilx);
    // The device that is not offered still has its place in the window, but its chart stays empty
    // through the run.
    EXPECT_EQ(shownPixels(window, Tcd), 0);
    ASSERT_TRUE(stopAndWait(window));

    // The main window's device is still its own, and measures there as before.
    EXPECT_EQ(form->session().activeHandle(), mainHandle);
    form->edtIntegrationTime->setText("2");
    form->edtNrOfScans->setText("3");
    form->btnStartMeasurement->click();
    ASSERT_TRUE(waitFor([&] { return form->edtPerformedScans->text() == "3"; })) << form->edtPerformedScans->text();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

TEST_F(SideBySideEndToEnd, TheMainWindowDoesNotActivateADeviceOpenHere)
{
    SideBySideWindow *window = openWindow(2);
    form->sgShowList->setCurrentCell(1, 0);   // its list still says AVAILABLE
    form->btnActivate->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "2301002U2 is open in the window \"Devices side by side\"; close it there first");
    EXPECT_EQ(form->session().activeHandle(), InvalidDeviceHandle);

    // Closed, the window gives its devices back and the main window may take them.
    window->close();
    // The list does not follow the closing by itself here, so it is updated and the row selected
    // again before Activate is tried.
    form->btnUpdateList->click();
    form->sgShowList->setCurrentCell(1, 0);
    ASSERT_TRUE(form->btnActivate->isEnabled());
    form->btnActivate->click();
    EXPECT_EQ(form->session().activeSerialNumber(), Ilx);
    // Still the one message from the refused attempt, so the second activation went through
    // silently.
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(SideBySideEndToEnd, AnUnpluggedDeviceEndsOnlyItsOwnRun)
{
    SideBySideWindow *window = openWindow(2);
    for (const QString &serial : {Tcd, Ilx})
        setFastSettings(window, serial);
    window->btnSideBySideStart->click();
    ASSERT_TRUE(waitFor([&] { return spectra(window, Tcd) >= 2 && spectra(window, Ilx) >= 2; }));

    ASSERT_TRUE(mx7730sim::detachDevice(Ilx.toStdString()));
    ASSERT_TRUE(waitFor([&] { return state(window, Ilx).startsWith("Measurement failed"); })) << state(window, Ilx);
    EXPECT_TRUE(state(window, Ilx).contains("code -5")) << state(window, Ilx);
    // The other device measures on, and Stop is still there for it.
    const int before = spectra(window, Tcd);
    ASSERT_TRUE(waitFor([&] { return spectra(window, Tcd) >= before + 3; }));
    EXPECT_TRUE(window->btnSideBySideStop->isEnabled());
    EXPECT_EQ(state(window, Tcd), "Measuring");

    // Closing the main window mid-run ends the run and lets the devices go before the library.
    form->close();
    // The side-by-side window has gone with the main window, so `window` is not used past this
    // point.
    EXPECT_EQ(form->sideBySideWindow(), nullptr);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

TEST_F(SideBySideEndToEnd, ASettingTheLibraryRefusesEndsOnlyThatDevicesRun)
{
    SideBySideWindow *window = openWindow(2);
    setFastSettings(window, Tcd);
    setFastSettings(window, Ilx);
    of<QLineEdit>(window, "edtNrOfAverages", Ilx)->setText("0");   // converts, but no device averages 0 spectra

    window->btnSideBySideStart->click();
    ASSERT_TRUE(waitFor([&] { return state(window, Ilx).startsWith("Error in MXS_PrepareMeasure"); })) << state(window, Ilx);
    EXPECT_TRUE(state(window, Ilx).contains("code -14")) << state(window, Ilx);
    ASSERT_TRUE(waitFor([&] { return spectra(window, Tcd) >= 3; })) << state(window, Tcd);
    // The refusal comes while the measurement is prepared, so this device never delivers a
    // spectrum.
    EXPECT_EQ(spectra(window, Ilx), 0);
    EXPECT_TRUE(window->btnSideBySideStop->isEnabled());
    ASSERT_TRUE(stopAndWait(window));
    EXPECT_EQ(state(window, Tcd), "Stopped");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|');
}

TEST_F(SideBySideEndToEnd, ASettingThatDoesNotConvertStartsNoDevice)
{
    SideBySideWindow *window = openWindow(2);
    setFastSettings(window, Tcd);
    const struct {
        const char *field;
        // "fast" is no number at all; 4294967296 is 2^32, one more than an unsigned 32-bit value
        // can hold.
        const char *text;
    } cases[] = {{"edtIntegrationTime", "fast"}, {"edtNrOfAverages", "4294967296"}};
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.field);
        // Puts both fields right again, so the second case fails on its averages alone and not on
        // the "fast" left by the first.
        setFastSettings(window, Ilx);
        messages.texts.clear();
        of<QLineEdit>(window, bad.field, Ilx)->setText(bad.text);
        window->btnSideBySideStart->click();
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_TRUE(messages.texts[0].startsWith(Ilx + ": ")) << messages.texts[0];
        EXPECT_TRUE(window->btnSideBySideStart->isEnabled());
        // Tcd comes first and its settings are valid, yet it must stay Ready: the settings of both
        // devices have to convert before either one starts.
        EXPECT_TRUE(state(window, Tcd).startsWith("Ready")) << "the other device did not start alone";
    }
}

} // namespace
