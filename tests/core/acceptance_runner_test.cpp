// The acceptance runner on a device the session already has active (the main window's), against
// the scripted fake library: it checks the device is the one asked for, leaves it active and as
// it found it whether the test ends, is stopped or is ended by the operator, and asks the
// operator for the light when no shutter output is given. The library refuses to measure here,
// so the runs are quick; the checks' figures are the end-to-end tests' business.
#include "acceptance/acceptance_runner.h"
#include "acceptance/check_verdict.h"
#include "session/device_session.h"
#include "fake_mx7730.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ActiveDeviceAcceptance : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        fake::library().devices = {fake::identity("SN1", 0)};
        session.openCommunication();
        session.updateList();
        DeviceIdentity identity{};
        ASSERT_TRUE(session.activate(0, identity));
        session.readDeviceInformation();
        ASSERT_TRUE(session.readWavelengths());
        fake::library().script("MXS_Measure", {-5, -5, -5, -5, -5, -5, -5, -5, -5, -5});

        // What the window had set before the test.
        found = MeasurementSettings{};
        found.StartPixel = 10;
        found.StopPixel = 100;
        found.IntegrationTime = 3.5f;
        found.NrOfAverages = 2;
        ASSERT_EQ(session.prepareMeasurement(found), 0);
        ASSERT_EQ(session.setPrescanMode(false), 0);
        ASSERT_EQ(session.setDigitalOutput(1, 1), 0);
        ASSERT_EQ(session.setAnalogOutput(0, 2.5f), 0);
        fake::library().calls.clear();

        options.reportFolder = folder.path();
        options.device = AcceptanceOptions::Device::Active;
    }

    // The last call of `operation` whose text starts with `prefix`.
    static std::string lastCall(const std::string &prefix)
    {
        std::string last;
        for (const std::string &call : fake::library().calls)
            if (call.rfind(prefix, 0) == 0)
                last = call;
        return last;
    }

    void expectLeftAsFound()
    {
        EXPECT_EQ(session.activeHandle(), 7);
        const auto &calls = fake::library().calls;
        for (const char *operation : {"MXS_Deactivate", "MXS_Done", "MXS_Activate", "MXS_Init"})
            EXPECT_TRUE(fake::library().callsOf(operation).empty()) << operation;
        EXPECT_EQ(lastCall("MXS_SetDigOut(7, 0,"), "MXS_SetDigOut(7, 0, 0)");
        EXPECT_EQ(lastCall("MXS_SetDigOut(7, 1,"), "MXS_SetDigOut(7, 1, 1)");
        EXPECT_EQ(lastCall("MXS_SetDigOut(7, 2,"), "MXS_SetDigOut(7, 2, 0)");
        EXPECT_EQ(lastCall("MXS_SetAnalogOut(7, 0,"), "MXS_SetAnalogOut(7, 0, 2.5)");
        EXPECT_EQ(lastCall("MXS_SetAnalogOut(7, 1,"), "MXS_SetAnalogOut(7, 1, 0)");
        EXPECT_EQ(lastCall("MXS_SetPrescanMode"), "MXS_SetPrescanMode(7, 0)");
        ASSERT_FALSE(fake::library().preparedSettings.empty());
        const MeasurementSettings &last = fake::library().preparedSettings.back();
        // Copied out of the packed record before they are compared.
        EXPECT_EQ(uint16_t(last.StartPixel), 10);
        EXPECT_EQ(uint16_t(last.StopPixel), 100);
        EXPECT_FLOAT_EQ(float(last.IntegrationTime), 3.5f);
        EXPECT_EQ(session.device().CurrentStartPixel, 10);
        EXPECT_EQ(session.device().CurrentStopPixel, 100);
        EXPECT_EQ(session.listenerCount(), 0u);
        EXPECT_FALSE(calls.empty());
    }

    static QStringList idsOf(const AcceptanceReport &report)
    {
        QStringList ids;
        for (const CheckResult &check : report.checks)
            ids << check.id;
        return ids;
    }

    DeviceSession session;
    QTemporaryDir folder;
    AcceptanceOptions options;
    MeasurementSettings found{};
};

TEST_F(ActiveDeviceAcceptance, AnotherDeviceThanTheActiveOneIsNotTouched)
{
    options.serialNumber = QStringLiteral("SN2");
    AcceptanceRunner runner(session);
    const AcceptanceReport report = runner.run(options);
    ASSERT_EQ(report.checks.size(), 11u);
    EXPECT_FALSE(report.checks.front().pass());
    EXPECT_EQ(report.checks.front().note, QStringLiteral("the active device is SN1, not SN2"));
    for (const CheckResult &check : report.checks) {
        EXPECT_FALSE(check.pass()) << check.id.toStdString();
        EXPECT_FALSE(check.note.isEmpty()) << check.id.toStdString();
    }
    // Not a single library call: nothing set, nothing read, nothing closed.
    EXPECT_EQ(fake::library().calls, std::vector<std::string>());
    EXPECT_EQ(session.activeHandle(), 7);
}

TEST_F(ActiveDeviceAcceptance, TheDeviceIsLeftAsItWasFoundAtTheEndAndOnStop)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "to the end");
        SetUp();
        AcceptanceRunner runner(session);
        QStringList started;
        QObject::connect(&runner, &AcceptanceRunner::checkStarted, &runner, [&](const QString &id) {
            started << id;
            if (stop && id == QLatin1String("dark"))
                runner.stop();
        });
        const AcceptanceReport report = runner.run(options);
        // The active device taken whole: its serial number, the communication from the session.
        EXPECT_EQ(report.serialNumber, QStringLiteral("SN1"));
        ASSERT_FALSE(report.checks.empty());
        EXPECT_TRUE(report.checks.front().pass()) << report.checks.front().note.toStdString();
        EXPECT_FALSE(fake::library().callsOf("MXS_GetParameter").empty());   // the record read now
        EXPECT_EQ(report.stopped, stop);
        EXPECT_EQ(idsOf(report).size(), 11);
        EXPECT_FALSE(report.pass());
        expectLeftAsFound();
    }
}

TEST_F(ActiveDeviceAcceptance, WithoutAShutterOutputTheOperatorSwitchesTheLight)
{
    struct Case {
        const char *name;
        bool answer;
        QStringList asked;
        bool stopped;
    };
    const Case cases[] = {
        {"done", true, {CoverEntranceText, UncoverEntranceText}, false},
        {"cancelled", false, {CoverEntranceText}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        options.shutterOutput.reset();
        AcceptanceRunner runner(session);
        QStringList asked;
        runner.setOperatorPrompt([&](const QString &instruction) {
            asked << instruction;
            return c.answer;
        });
        const AcceptanceReport report = runner.run(options);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(report.stopped, c.stopped);
        // The light is the operator's: the shutter output is never driven.
        EXPECT_EQ(lastCall("MXS_SetDigOut(7, 9,"), "");
        if (c.stopped) {
            ASSERT_GE(report.checks.size(), 3u);
            EXPECT_EQ(report.checks[2].id, QStringLiteral("dark"));
            EXPECT_EQ(report.checks[2].note, QStringLiteral("stopped before it was measured: start the test again"));
            // Nothing the stop cut short is judged: every check from the dark frames on is not measured.
            for (std::size_t i = 2; i < report.checks.size(); ++i)
                EXPECT_EQ(verdictOf(report.checks[i]), CheckVerdict::NotMeasured) << report.checks[i].id.toStdString();
        }
        expectLeftAsFound();
    }
}

}  // namespace
