// The device session without a window: its input/output operations reach the library with the
// active handle, a failed message handler is reported as a signal (also one reading the board's
// RAM back), and every fetch starts from clear saturation flags.
#include "session/device_session.h"
#include "session/message_window.h"
#include "fake_mx7730.h"
#include "session/message_window.h"
#include "text/text_conversion.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each test starts with a session whose single device is active under handle 7, the number that
// appears in the expected call texts. The library's call record is emptied last, so a test sees
// only the calls it causes itself.
class DeviceSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake library is shared by the tests, so what an earlier one scripted has to go
        // before the device is entered, and the device has to be there before the session fetches
        // its list.
        fake::reset();
        fake::library().devices = {fake::identity("SN1", 0)};
        session.openCommunication();
        session.updateList();
        DeviceIdentity identity{};
        // A fatal failure here keeps the test body from running on a session without a device.
        ASSERT_TRUE(session.activate(0, identity));
        session.readDeviceInformation();
        fake::library().calls.clear();
    }
    // The queue is worked off in time-bounded batches, so a busy machine may need several rounds.
    void deliverPosted()
    {
        QCoreApplication::sendPostedEvents();
        // The limit on the rounds lets a queue that never empties end in a failed expectation
        // instead of a hanging test.
        for (int round = 0; round < 1000 && session.messageQueue().waiting() != 0; ++round)
            QCoreApplication::processEvents();
    }

    DeviceSession session;
};

// The name serves twice: it labels the case in a failure message and selects the library function
// whose return code is scripted. The call is the complete text expected in the record, handle and
// arguments included.
struct IoCase {
    const char *name;
    std::function<int32_t(DeviceSession &)> operation;
    std::string call;
};

TEST_F(DeviceSessionTest, InputOutputOperationsCallTheLibraryWithTheActiveHandleAndReturnItsCode)
{
    // The lambdas hold these two by reference, so they have to outlive the table.
    uint8_t level = 0;
    float value = 0;
    const std::vector<IoCase> cases = {
        {"MXS_SetDigOut", [](DeviceSession &s) { return s.setDigitalOutput(3, 1); }, "MXS_SetDigOut(7, 3, 1)"},
        {"MXS_SetPwmOut", [](DeviceSession &s) { return s.setPwmOutput(4, 2000, 25); }, "MXS_SetPwmOut(7, 4, 2000, 25)"},
        {"MXS_GetDigIn", [&](DeviceSession &s) { return s.readDigitalInput(2, level); }, "MXS_GetDigIn(7, 2)"},
        {"MXS_SetAnalogOut", [](DeviceSession &s) { return s.setAnalogOutput(0, 1.5f); }, "MXS_SetAnalogOut(7, 0, 1.5)"},
        {"MXS_GetAnalogIn", [&](DeviceSession &s) { return s.readAnalogInput(5, value); }, "MXS_GetAnalogIn(7, 5)"},
    };
    for (const IoCase &c : cases) {
        SCOPED_TRACE(c.name);
        fake::library().calls.clear();
        EXPECT_EQ(c.operation(session), 0);
        // Comparing the whole record also proves that the operation makes no second call.
        EXPECT_EQ(fake::library().calls, std::vector<std::string>{c.call});
        // The scripted code must come back unchanged, neither turned into a general error nor
        // thrown.
        fake::library().script(c.name, {-12});
        EXPECT_EQ(c.operation(session), -12);
    }
}

TEST_F(DeviceSessionTest, InputsAreReadIntoTheCallersValues)
{
    // Only input 1 is high, so reading a neighbouring input by mistake would give 0.
    fake::library().digitalInputs = {0, 1, 0};
    fake::library().analogInputs[5] = 2.25f;
    uint8_t level = 0;
    float value = 0;
    ASSERT_EQ(session.readDigitalInput(1, level), 0);
    ASSERT_EQ(session.readAnalogInput(5, value), 0);
    EXPECT_EQ(level, 1);
    // 2.25 has an exact float representation, so plain equality is enough.
    EXPECT_EQ(value, 2.25f);
}

TEST_F(DeviceSessionTest, AFailedMessageHandlerIsReportedAndTheNextMessageIsHandled)
{
    QStringList failures;
    int scans = 0;
    QObject::connect(&session, &DeviceSession::handlerFailed, [&](const QString &m) { failures << m; });
    // A listener that stops on a conversion error, as a window's handler can, the first time only.
    QObject::connect(&session, &DeviceSession::scanFinished, [&](const ScanReport &) {
        if (++scans == 1)
            throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
    });
    fake::library().repeatLastScopeData = true;
    fake::library().scopeData = {{100, std::vector<double>(2048, 1.0)}};
    ASSERT_EQ(session.startMeasurement(2), 0);
    // Both messages are posted before either is handled, so the second is already waiting when the
    // listener throws on the first.
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(0);
    deliverPosted();
    EXPECT_EQ(failures, QStringList{QStringLiteral("'x' is not a valid integer value")});
    EXPECT_EQ(scans, 2);
    // The scan whose listener threw counts as well.
    EXPECT_EQ(session.run().ScanCount, 2u);
}

TEST_F(DeviceSessionTest, AFailedHandlerEndsARamReadBackAndTheMessagesBehindItAreHandled)
{
    QStringList events;
    QObject::connect(&session, &DeviceSession::handlerFailed, [&](const QString &m) { events << "failed: " + m; });
    QObject::connect(&session, &DeviceSession::ramSpectrumRead, [&](const ScanReport &report, bool) {
        events << "read " + QString::number(report.scanNumber);
        if (report.scanNumber == 2)
            throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
    });
    // This signal is connected to show that it does not come: the expected events hold no
    // "finished", because the reading was broken off and not completed.
    QObject::connect(&session, &DeviceSession::ramReadingFinished, [&] { events << "finished"; });
    QObject::connect(&session, &DeviceSession::scanFailed, [&](int32_t code) { events << "scan " + QString::number(code); });
    fake::library().repeatLastScopeData = true;
    fake::library().scopeData = {{100, std::vector<double>(2048, 1.0)}};
    ASSERT_EQ(session.startMeasurement(1), 0);
    // Five spectra are announced, but the listener throws on the second, so reading ends there.
    // The message with -3 waits behind it and must still arrive as a failed scan.
    fake::postMeasurementReady(5);
    fake::postMeasurementReady(-3);
    deliverPosted();
    EXPECT_EQ(events, (QStringList{"read 1", "read 2", "failed: 'x' is not a valid integer value", "scan -3"}));
    // Two fetches instead of five show that the rest of the RAM was not read quietly after the
    // failure.
    EXPECT_EQ(fake::library().callsOf("MXS_GetScopeData").size(), 2u);
    // A read-back still marked as continuing would go on after the failed handler.
    EXPECT_FALSE(session.messageQueue().continuing());
}

TEST_F(DeviceSessionTest, SaturationFlagsOfAnEarlierSpectrumAreNotShownWithALaterOne)
{
    fake::library().wavelengths.resize(2048);
    for (std::size_t i = 0; i < 2048; ++i)
        fake::library().wavelengths[i] = 200.0 + 0.5 * double(i);
    double minimum = 0, maximum = 0;
    ASSERT_TRUE(session.readWavelengths(minimum, maximum));
    MeasurementSettings settings{};
    // The range spans all 2048 pixels, so the counts below can be compared with the full length of
    // the flag array.
    settings.StartPixel = 0;
    settings.StopPixel = 2047;
    ASSERT_EQ(session.prepareMeasurement(settings), 0);
    fake::library().repeatLastScopeData = true;
    fake::library().scopeData = {{100, std::vector<double>(2048, 65535.0)}};
    fake::library().saturation.assign(2048, 1);
    ASSERT_EQ(session.startMeasurement(-1), 0);

    // Shows the spectrum that is waiting and counts its flagged pixels, so each round below needs
    // a newly delivered one first. The checks inside are EXPECT because the fatal ASSERT forms
    // cannot be used in a lambda that returns a value.
    const auto saturatedShown = [&] {
        EXPECT_TRUE(session.spectrumWaiting());
        const SeriesView view = session.showFetchedSpectrum();
        EXPECT_EQ(view.count, 2048u);
        std::size_t count = 0;
        for (std::size_t i = 0; i < view.count; ++i)
            count += view.isSaturated(i);
        return count;
    };
    fake::postMeasurementReady(0);
    deliverPosted();
    // All flags are set in this first round, so any left over would show up in the next two.
    EXPECT_EQ(saturatedShown(), 2048u);

    // The flag fetch fails, or the library writes fewer flags than pixels.
    fake::library().script("MXS_GetSaturatedPixels", {-5});
    fake::postMeasurementReady(0);
    deliverPosted();
    // The spectrum itself is still shown when only its flags could not be fetched, with no pixel
    // marked.
    EXPECT_EQ(saturatedShown(), 0u);

    // Only 10 flags are written for 2048 pixels, so the other 2038 have to read as clear.
    fake::library().saturation.assign(10, 1);
    fake::postMeasurementReady(0);
    deliverPosted();
    EXPECT_EQ(saturatedShown(), 10u);
}

}  // namespace
