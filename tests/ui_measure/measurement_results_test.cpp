// MeasurementReadyMessage: the success, failure and RAM branches, the statistics, the plot and
// "Disable Graphical Output", delivered through the window's message queue.
#include "measurement_window_fixture.h"

#include "chart_widget.h"
#include "session/message_window.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QStringList>

#include <map>

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);

class MeasurementResultsTest : public MeasurementWindowTest {
protected:
    void startRun(const char *startPixel, const char *stopPixel, const char *scans = "-1")
    {
        form->edtStartPixel->setText(startPixel);
        form->edtStopPixel->setText(stopPixel);
        form->edtNrOfScans->setText(scans);
        form->btnStopMeasurement->click();   // so that Start can be clicked whatever came before
        start();
    }

    LineSeries &series() { return *form->Chart1->series(); }
};

TEST_F(MeasurementResultsTest, SuccessDrawsTheSpectrumOverWavelengthRedBetweenSaturatedPixels)
{
    startRun("3", "7");
    queueSpectrum(500, {10, 20, 30, 40, 50});
    lib().saturation = {0, 1, 1, 0, 1};
    deliver(0);

    EXPECT_EQ(status(), "Meas.Status: success");
    ASSERT_EQ(series().count(), 5);
    const QColor colours[] = {black, black, red, black, black};
    for (int j = 0; j < 5; ++j) {
        EXPECT_DOUBLE_EQ(series().x(j), lib().wavelengths[std::size_t(3 + j)]);
        EXPECT_EQ(series().y(j), 10.0 * (j + 1));
        EXPECT_EQ(series().colour(j), colours[j]) << j;
    }
    EXPECT_EQ(lib().calls.back(), "MXS_GetSaturatedPixels(7)");
    EXPECT_EQ(form->edtPerformedScans->text(), "1");
    EXPECT_EQ(form->edtFailures->text(), "0");
    EXPECT_EQ(form->StatusBar1Panel2->text(), "Saturated: 3 px");   // every flagged pixel counts
    EXPECT_TRUE(messages.texts.isEmpty());
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(std::initializer_list<QWidget *> widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    std::map<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

TEST_F(MeasurementResultsTest, ADrawnSpectrumAndItsStatisticsArePaintedAtOnce)
{
    form->show();
    processPostedEvents();
    lib().repeatLastScopeData = true;
    queueSpectrum(50, {1, 2, 3});
    startRun("0", "2");
    processPostedEvents();

    PaintCounter counter{form->Chart1, form->edtPerformedScans, form->edtTotalTime, form->StatusBar1Panel1};
    form->session().OnMeasurementReady(0);   // straight from the handler, no event loop in between
    EXPECT_EQ(counter.paints[form->Chart1], 1);
    EXPECT_EQ(counter.paints[form->edtPerformedScans], 1);
    EXPECT_EQ(counter.paints[form->edtTotalTime], 1);
    EXPECT_EQ(counter.paints[form->StatusBar1Panel1], 1);

    form->chkDisableGraph->setChecked(true);   // drawing off: nothing painted before the event loop
    processPostedEvents();
    counter.paints.clear();
    form->session().OnMeasurementReady(0);
    EXPECT_EQ(counter.paints[form->Chart1], 0);
    EXPECT_EQ(counter.paints[form->edtPerformedScans], 0);
}

TEST_F(MeasurementResultsTest, WithinAFrameOnlyTheNewestValuesAreDrawnAndOnceAFrameHasPassedEachIs)
{
    form->show();
    startRun("0", "2");
    processPostedEvents();
    const auto postSpectra = [this](std::initializer_list<double> levels) {
        for (double level : levels) {
            queueSpectrum(uint32_t(level) * 100, {level, level, level});
            fake::postMeasurementReady(0);
        }
    };

    postSpectra({1});   // drawn now: nothing was drawn within the last frame
    processPostedEvents();
    EXPECT_FALSE(form->liveValuesWaiting());
    EXPECT_EQ(form->edtPerformedScans->text(), "1");

    PaintCounter counter{form->Chart1, form->edtPerformedScans};
    lib().calls.clear();
    postSpectra({1, 2, 3});
    fake::postMeasurementReady(-5);   // a failure after them still lets the third be seen
    processPostedEvents();
    // Every message handled, nothing drawn before the frame ends.
    EXPECT_EQ(lib().callsOf("MXS_GetScopeData").size(), 3u);
    EXPECT_EQ(lib().callsOf("MXS_GetSaturatedPixels").size(), 3u);
    EXPECT_EQ(form->session().run().ScanCount, 4u);
    EXPECT_EQ(counter.paints[form->Chart1], 0);
    EXPECT_EQ(form->edtPerformedScans->text(), "1");
    EXPECT_EQ(series().y(0), 1.0);

    drawNextFrame();
    EXPECT_EQ(counter.paints[form->Chart1], 1);
    EXPECT_EQ(counter.paints[form->edtPerformedScans], 1);
    ASSERT_EQ(series().count(), 3);
    EXPECT_EQ(series().y(0), 3.0);
    EXPECT_EQ(status(), "Meas.Status: failed. Error -5");
    EXPECT_EQ(form->edtPerformedScans->text(), "4");
    EXPECT_EQ(form->edtFailures->text(), "1");
    EXPECT_EQ(form->edtLastScanTime->text(), "1.00");

    // A frame (20 ms) between the spectra: each one is drawn although the next one waits.
    setTickSource([this] { return tick += 20; });
    counter.paints.clear();
    postSpectra({4, 5, 6});
    processPostedEvents();
    EXPECT_EQ(counter.paints[form->Chart1], 3);
    EXPECT_EQ(series().y(0), 6.0);
}

TEST_F(MeasurementResultsTest, TheCountReachedStopAndEveryBoxDrawTheNewestValuesAtOnce)
{
    lib().repeatLastScopeData = true;
    queueSpectrum(1, {5, 5, 5});
    startRun("0", "2", "3");
    for (int i = 0; i < 3; ++i)
        fake::postMeasurementReady(0);
    processPostedEvents();   // the end of the run: no frame waited for
    EXPECT_FALSE(form->liveValuesWaiting());
    EXPECT_EQ(form->edtPerformedScans->text(), "3");

    startRun("0", "2", "-1");
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(0);
    processPostedEvents();
    EXPECT_EQ(form->edtPerformedScans->text(), "0");
    form->btnStopMeasurement->click();
    EXPECT_EQ(form->edtPerformedScans->text(), "2");

    // Messages still waiting at Stop are drawn once the last of them has been handled.
    startRun("0", "2", "-1");
    fake::postMeasurementReady(0);
    processPostedEvents();
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(-1);
    form->btnStopMeasurement->click();
    processPostedEvents();
    EXPECT_FALSE(form->liveValuesWaiting());
    EXPECT_EQ(form->edtPerformedScans->text(), "2");
    EXPECT_EQ(form->edtFailures->text(), "1");

    // A box: the operator reads it beside the values it concerns.
    startRun("0", "2", "-1");
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(0);
    processPostedEvents();
    QStringList shownWithTheBox;
    const MessageSink previous = setMessageSink([&](const QString &text) {
        shownWithTheBox << text << form->edtPerformedScans->text() << status();
    });
    lib().script("MXS_SetPrescanMode", {-3});
    form->chkPreScan->toggle();
    setMessageSink(previous);
    EXPECT_EQ(shownWithTheBox,
              (QStringList{"Error in MXS_SetPreScanMode, code -3", "2", "Meas.Status: success"}));
}

TEST_F(MeasurementResultsTest, ASpectrumWaitingForItsFrameIsDrawnWhateverComesNext)
{
    startRun("0", "2");
    queueSpectrum(1, {1, 1, 1});
    deliver(0);
    ASSERT_EQ(series().y(0), 1.0);

    // A read-back of no spectra from the board's RAM (65536 keeps no low bits) ends the run.
    queueSpectrum(2, {2, 2, 2});
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(65536);
    processPostedEvents();
    EXPECT_EQ(status(), "Finished Reading RAM");
    EXPECT_EQ(series().y(0), 2.0);
    EXPECT_EQ(form->StatusBar1Panel2->text(), "Saturated: 0 px");

    // Drawing switched off within the frame, while a newer spectrum waits in the queue.
    startRun("0", "2");
    queueSpectrum(3, {3, 3, 3});
    deliver(0);
    queueSpectrum(4, {4, 4, 4});
    fake::postMeasurementReady(0);
    processPostedEvents();
    queueSpectrum(5, {5, 5, 5});
    fake::postMeasurementReady(0);
    ASSERT_EQ(series().y(0), 3.0);
    form->chkDisableGraph->setChecked(true);
    EXPECT_EQ(series().y(0), 4.0);
    processPostedEvents();
    drawNextFrame();
    EXPECT_EQ(series().y(0), 4.0);   // fetched with drawing off
    EXPECT_EQ(form->edtPerformedScans->text(), "3");
}

TEST_F(MeasurementResultsTest, AnExportNamesTheSettingsTheDeviceAcceptedForTheRun)
{
    lib().repeatLastScopeData = true;
    queueSpectrum(1234, {1, 1, 1});
    form->edtIntegrationTime->setText("2");
    startRun("0", "2");
    form->edtIntegrationTime->setText("5");   // typed after Start: not what the spectrum had
    deliver(0);
    EXPECT_EQ(form->Chart1->spectrumInfo().integrationTime, "2.00 ms");
    EXPECT_EQ(form->Chart1->spectrumInfo().timeStamp, "1234 x 10 us");

    // Refused: the device measures with what it accepted before.
    lib().script("MXS_PrepareMeasure", {-2});
    form->edtIntegrationTime->setText("7");
    startRun("0", "2");
    messages.texts.clear();
    deliver(0);
    EXPECT_EQ(form->Chart1->spectrumInfo().integrationTime, "2.00 ms");

    // On another device nothing is known to have been accepted.
    lib().devices.push_back(fake::identity("SN2", StatusAvailable));
    form->btnUpdateListClick();
    form->sgShowList->setCurrentCell(1, 0);
    form->btnActivate->click();
    lib().script("MXS_PrepareMeasure", {-2});
    startRun("0", "2");
    deliver(0);
    EXPECT_EQ(form->Chart1->spectrumInfo().integrationTime, "");
}

TEST_F(MeasurementResultsTest, TheLastScanTimeIsTheTimeStampDifferenceInMilliseconds)
{
    startRun("0", "9");
    queueSpectrum(1000);
    queueSpectrum(13345);
    queueSpectrum(13345);   // no difference: the field keeps its text
    deliver(0);
    deliver(0);
    EXPECT_EQ(form->edtLastScanTime->text(), "123.45");
    deliver(0);
    EXPECT_EQ(form->edtLastScanTime->text(), "123.45");
    EXPECT_EQ(form->session().run().LastTimeStamp, 13345u);

    queueSpectrum(99);   // the device counter wrapped
    form->session().run().LastTimeStamp = 0xFFFFFFFFu;
    deliver(0);
    EXPECT_EQ(form->edtLastScanTime->text(), "1.00");
}

TEST_F(MeasurementResultsTest, TimeSinceStartRoundsHalfSecondsToEven)
{
    const struct {
        uint32_t startTick;
        uint32_t elapsed;
        const char *seconds;
        const char *average;
    } cases[] = {
        {10000, 2500, "2", "2500.00"},
        {20000, 3500, "4", "3500.00"},
        {0xFFFFF000u, 0x2000, "8", "8192.00"},   // the tick counter wraps during the run
    };
    lib().repeatLastScopeData = true;
    queueSpectrum(1);
    for (const auto &c : cases) {
        tick = c.startTick;
        startRun("0", "9");
        tick = c.startTick + c.elapsed;
        deliver(0);
        EXPECT_EQ(form->edtTotalTime->text(), c.seconds);
        EXPECT_EQ(form->edtPerformedScans->text(), "1");
        EXPECT_EQ(form->edtAvgTimePerScan->text(), c.average);
    }
}

TEST_F(MeasurementResultsTest, StartComesBackWhenTheRequestedCountIsReached)
{
    lib().repeatLastScopeData = true;
    queueSpectrum(1);
    startRun("0", "9", "3");
    deliver(0);
    EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
    form->btnStopMeasurement->click();
    deliver(0);   // late: before the count, so Start goes off again
    EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
    deliver(0);
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());

    startRun("0", "9", "-1");
    for (int i = 0; i < 5; ++i)
        deliver(0);
    EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(form->edtPerformedScans->text(), "5");

    // A count of one gives Start back after its spectrum.
    startRun("0", "9", "1");
    EXPECT_EQ(lib().callsOf("MXS_Measure").back(), "MXS_Measure(7, 1)");
    deliver(0);
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
}

TEST_F(MeasurementResultsTest, AFailureIsCountedAndShownWithItsCode)
{
    startRun("0", "9", "1");
    lib().calls.clear();
    deliver(-5);
    EXPECT_EQ(status(), "Meas.Status: failed. Error -5");
    EXPECT_EQ(form->edtFailures->text(), "1");
    EXPECT_EQ(form->session().run().ScanCount, 0u);
    EXPECT_TRUE(lib().calls.empty());
    EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
    deliver(-5);
    EXPECT_EQ(form->edtFailures->text(), "2");
}

TEST_F(MeasurementResultsTest, NoDataEmptiesThePlotEvenWithDrawingOff)
{
    startRun("0", "4");
    queueSpectrum(700, {1, 2, 3, 4, 5});
    deliver(0);
    ASSERT_EQ(series().count(), 5);
    EXPECT_EQ(form->StatusBar1Panel2->text(), "Saturated: 0 px");
    form->chkDisableGraph->setChecked(true);
    EXPECT_EQ(form->StatusBar1Panel2->text(), "");   // drawing off: nothing drawn to tell of
    lib().calls.clear();
    tick += 1000;
    deliver(0);   // the fake has nothing more to hand out
    EXPECT_EQ(status(), "Meas.Status: no data avail.");
    EXPECT_EQ(series().count(), 0);
    EXPECT_EQ(lib().callsOf("MXS_GetSaturatedPixels").size(), 0u);
    EXPECT_EQ(form->session().run().LastTimeStamp, 700u);
    EXPECT_EQ(form->edtPerformedScans->text(), "2");
    EXPECT_EQ(form->edtTotalTime->text(), "1");
}

TEST_F(MeasurementResultsTest, WithDrawingOffThePlotKeepsTheLastSpectrumAndTheStatisticsGoOn)
{
    startRun("0", "2");
    queueSpectrum(100, {1, 2, 3});
    deliver(0);
    form->chkDisableGraph->setChecked(true);
    EXPECT_TRUE(form->session().run().GraphDisabled);
    queueSpectrum(300, {7, 8, 9});
    lib().calls.clear();
    deliver(0);

    ASSERT_EQ(series().count(), 3);
    EXPECT_EQ(series().y(2), 3.0);
    EXPECT_EQ(lib().callsOf("MXS_GetSaturatedPixels").size(), 1u);
    EXPECT_EQ(form->edtPerformedScans->text(), "2");
    EXPECT_EQ(form->edtLastScanTime->text(), "2.00");

    form->chkDisableGraph->setChecked(false);
    EXPECT_FALSE(form->session().run().GraphDisabled);
}

TEST_F(MeasurementResultsTest, StartAboveStopLeavesTheSeriesEmpty)
{
    lib().repeatLastScopeData = true;
    queueSpectrum(1, {5, 5, 5});
    startRun("0", "2");
    deliver(0);
    ASSERT_EQ(series().count(), 3);
    startRun("10", "5");
    deliver(0);
    EXPECT_EQ(series().count(), 0);
}

TEST_F(MeasurementResultsTest, ARangeBeyondThePixelsIsClippedToThem)
{
    // The fake accepts what the device would reject; the run then carries a range past its end.
    lib().repeatLastScopeData = true;
    queueSpectrum(1, std::vector<double>(2048, 1.0));
    startRun("2040", "3000");
    deliver(0);
    ASSERT_EQ(series().count(), 8);
    EXPECT_DOUBLE_EQ(series().x(7), lib().wavelengths[2047]);

    startRun("0", "40000");   // a negative 16-bit difference: nothing to draw
    deliver(0);
    EXPECT_EQ(series().count(), 0);

    startRun("0", "9");
    form->btnDeactivate->click();   // the wavelengths go, a late message still comes
    deliver(0);
    EXPECT_EQ(series().count(), 0);
    EXPECT_EQ(status(), "Meas.Status: success");
}

TEST_F(MeasurementResultsTest, AnUnreportedPixelCountNeverLetsTheLibraryWritePastTheBuffers)
{
    // A second device with more pixels whose count query fails: PixelCount stays the first
    // device's, but the library writes all of the second device's pixels.
    lib().pixelCount = 4096;
    lib().script("MXS_GetNumPixels", {-3});
    lib().devices.push_back(fake::identity("SN2", StatusAvailable));
    form->btnUpdateListClick();
    form->sgShowList->setCurrentCell(1, 0);
    form->btnActivate->click();
    ASSERT_EQ(form->session().device().PixelCount, 2048);
    ASSERT_FALSE(form->session().device().PixelCountConfirmed);

    lib().saturation.assign(4096, 1);
    queueSpectrum(5, std::vector<double>(4096, 16383.0));
    startRun("0", "4095", "1");
    deliver(0);
    EXPECT_EQ(status(), "Meas.Status: success");
    EXPECT_EQ(form->edtPerformedScans->text(), "1");
}

TEST_F(MeasurementResultsTest, RamMessageReadsEachStoredSpectrumAndAveragesFromTheSecond)
{
    startRun("0", "1");
    form->session().run().ScanCount = 0;
    form->edtAvgTimePerScan->setText("old");
    queueSpectrum(5000, {1, 1});
    queueSpectrum(6000, {2, 2});
    queueSpectrum(8500, {3, 3});

    setTickSource([this] { return tick += 20; });   // a frame for each spectrum: each is drawn
    QStringList shown;   // "scans / average / last scan" after each stored spectrum
    QObject::connect(form->edtPerformedScans, &QLineEdit::textChanged, [&](const QString &scans) {
        shown << scans + " / " + form->edtAvgTimePerScan->text() + " / " + form->edtLastScanTime->text();
    });
    deliver(3);

    EXPECT_EQ(shown, (QStringList{"1 / old / 50.00", "2 / 10.000 / 10.00", "3 / 17.500 / 25.00"}));
    EXPECT_EQ(status(), "Finished Reading RAM");
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(series().y(0), 3.0);
    EXPECT_EQ(form->session().run().ScanCount, 0u);
    EXPECT_EQ(form->edtFailures->text(), "0");
    EXPECT_EQ(lib().callsOf("MXS_GetScopeData").size(), 3u);
}

TEST_F(MeasurementResultsTest, AReadBackOfManySpectraLetsTheEventLoopRunAndKeepsTheQueueInOrder)
{
    constexpr int stored = 65535;   // the most one message tells of: far more than a batch reads
    lib().repeatLastScopeData = true;
    queueSpectrum(10, {1, 1});
    startRun("0", "1");
    QStringList order;
    QObject::connect(&form->session(), &DeviceSession::ramReadingFinished, [&] { order << "finished"; });
    QObject::connect(&form->session(), &DeviceSession::scanFailed, [&](int32_t) { order << "failure"; });
    fake::postMeasurementReady(stored);
    fake::postMeasurementReady(-4);   // behind the read-back, handled after all of it

    // Events the loop delivers while the spectra are read: input, timers, painting.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (form->session().messageQueue().continuing())
            ++turns;
    });
    turn.start(0);
    QElapsedTimer waited;
    waited.start();
    while (!order.contains("failure") && waited.elapsed() < 60000)
        QCoreApplication::processEvents();
    turn.stop();

    EXPECT_GT(turns, 0);
    EXPECT_EQ(order, (QStringList{"finished", "failure"}));
    EXPECT_EQ(lib().callsOf("MXS_GetScopeData").size(), std::size_t(stored));
    drawNextFrame();
    EXPECT_EQ(form->edtPerformedScans->text(), QString::number(stored));
    EXPECT_EQ(form->edtFailures->text(), "1");
    EXPECT_EQ(status(), "Meas.Status: failed. Error -4");
}

TEST_F(MeasurementResultsTest, RamCountIsTheLowSixteenBitsOfTheMessage)
{
    startRun("0", "1");
    lib().calls.clear();
    deliver(65536);
    EXPECT_TRUE(lib().callsOf("MXS_GetScopeData").empty());
    EXPECT_EQ(status(), "Finished Reading RAM");
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());

    queueSpectrum(10, {4, 4});
    deliver(65537);
    EXPECT_EQ(lib().callsOf("MXS_GetScopeData").size(), 1u);
    EXPECT_EQ(form->edtPerformedScans->text(), "1");
}

TEST_F(MeasurementResultsTest, AMissingStoredSpectrumEmptiesThePlotAndReadingGoesOn)
{
    startRun("0", "1");
    queueSpectrum(100, {1, 1});
    queueSpectrum(200, {2, 2});   // the third is missing
    deliver(3);
    EXPECT_EQ(lib().callsOf("MXS_GetScopeData").size(), 3u);
    EXPECT_EQ(series().count(), 0);
    EXPECT_EQ(form->session().run().LastTimeStamp, 200u);
    EXPECT_EQ(form->edtPerformedScans->text(), "3");
    EXPECT_EQ(status(), "Finished Reading RAM");
}

TEST_F(MeasurementResultsTest, ABadScanCountShowsOneBoxWhileMoreSpectraArrive)
{
    lib().repeatLastScopeData = true;
    queueSpectrum(1);
    startRun("0", "9", "-1");
    form->edtNrOfScans->setText("lots");
    form->edtFailures->setText("untouched");

    // While the box is open its loop keeps dispatching: model that with nested deliveries.
    int depth = 0;
    const MessageSink previous = setMessageSink([&](const QString &text) {
        messages.texts << text;
        if (++depth < 4)
            deliver(0);
        --depth;
    });
    deliver(0);
    EXPECT_EQ(messages.texts, QStringList{"'lots' is not a valid integer value"});
    EXPECT_EQ(form->session().run().ScanCount, 2u);   // the nested spectrum was handled all the same
    EXPECT_EQ(form->edtFailures->text(), "untouched");

    deliver(0);   // the box has been closed: the next bad count is shown again
    setMessageSink(previous);
    EXPECT_EQ(messages.texts.size(), 2);
}

} // namespace
