// The measurement run against the scripted fake library: how each kind of run ends, what it
// counts, which ends stop the device, that the end is reported once, and that a listener's
// registration is exactly as long as its object lives.
#include "session/measurement_run.h"

#include "U_Usb.h"
#include "fake_mx7730.h"
#include "session/message_window.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using End = MeasurementRun::End;

// Values in each scripted spectrum, far more than the ten pixels that SetUp asks the session to
// measure.
constexpr std::size_t Pixels = 2048;

// Gives each test a session with one active device and accepted settings, so that a test only has
// to start a run, post messages and have them delivered. The messages wait in the queue until
// deliverPosted or MeasurementRun::wait runs the event loop.
class MeasurementRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake library is shared by the whole process, so what an earlier test scripted or
        // recorded has to go before the device list is filled and the session looks at it.
        fake::reset();
        fake::library().devices = {fake::identity("SN1", 0)};
        session.openCommunication();
        session.updateList();
        DeviceIdentity identity{};
        ASSERT_TRUE(session.activate(0, identity));
        session.readDeviceInformation();
        MeasurementSettings settings{};
        settings.StartPixel = 10;
        settings.StopPixel = 19;
        settings.IntegrationTime = 12.5f;
        ASSERT_EQ(session.prepareMeasurement(settings), 0);
        // Drops the calls made during setup, so that a test counts only those its own run caused.
        fake::library().calls.clear();
    }
    void deliverPosted()
    {
        QCoreApplication::sendPostedEvents();
        // Handling one message may leave or add others, so events are processed until the
        // session's queue is empty. The limit of 1000 rounds turns a queue that never empties into
        // a failed expectation instead of a hanging test.
        for (int round = 0; round < 1000 && session.messageQueue().waiting() != 0; ++round)
            QCoreApplication::processEvents();
    }
    // Appends to the spectra already scripted, so a test that needs an exact number clears them
    // first. The spectra differ: the first gets 100 and values of 0.0, the second 200 and values
    // of 1.0.
    static void scopeData(std::size_t spectra)
    {
        for (std::size_t i = 0; i < spectra; ++i)
            fake::library().scopeData.push_back({uint32_t(100 * (i + 1)), std::vector<double>(Pixels, double(i))});
    }

    DeviceSession session;
};

// Keeps what it is handed.
class Keeper : public SpectrumListener {
public:
    void spectrumFetched(const FetchedSpectrum &spectrum) override
    {
        // Recorded before onFetch runs, so a spectrum whose callback throws or ends the
        // registration still appears in sequences.
        sequences.push_back(spectrum.sequence);
        last = spectrum;
        if (onFetch)
            onFetch(spectrum);
    }
    std::vector<uint32_t> sequences;
    FetchedSpectrum last;
    std::function<void(const FetchedSpectrum &)> onFetch;
};

// One row of the table below: what is scripted and posted, and the end, code, counts and stop call
// expected from it.
struct RunCase {
    const char *name;
    int16_t count;
    std::size_t spectra;                      // scope data available; a fetch beyond them has none
    std::vector<intptr_t> posts;              // MeasurementReadyMessage WParams, in order
    std::function<void(MeasurementRun &)> then;   // after the posts were handled
    End end;
    int32_t code;
    MeasurementRun::Counts counts;
    bool stopped;                             // MXS_StopMeasure was called
};

TEST_F(MeasurementRunTest, EachRunEndsForOneReasonWithItsCountsAndStopsTheDeviceUnlessItWasDone)
{
    // Static, so that the lambda without a capture in the removal case can still name it.
    static const DEV_BROADCAST_HDR removal{sizeof(DEV_BROADCAST_HDR), DBT_DEVTYP_DEVICEINTERFACE, 0};
    // The counts follow from the posts. With a count of 3 and two spectra, the third post finds no
    // data, giving 2 fetched and 1 missing, and the run is still done because all three
    // measurements took place. With posts 0, -7, 0 the run ends at the second, so the third is not
    // counted. A post of 3 brings three spectra but is one measurement, which completes a count of
    // 1.
    const std::vector<RunCase> cases = {
        {"a counted run is done", 2, 2, {0, 0}, {}, End::Done, 0, {2, 0, 0}, false},
        {"a measurement without a spectrum counts as missing", 3, 2, {0, 0, 0}, {}, End::Done, 0, {2, 1, 0}, false},
        {"posts after the count are not counted", 1, 3, {0, 0, 0}, {}, End::Done, 0, {1, 0, 0}, false},
        {"a failure ends it with the library's code", 5, 5, {0, -7, 0}, {}, End::Failed, -7, {1, 0, 1}, true},
        {"an endless run ends when stopped", -1, 3, {0, 0, 0}, [](MeasurementRun &r) { r.stop(); }, End::Stopped, 0,
         {3, 0, 0}, true},
        {"an endless run ends when interrupted", -1, 1, {0}, [](MeasurementRun &r) { r.interrupt(); },
         End::Interrupted, 0, {1, 0, 0}, true},
        {"a RAM read-back is one measurement of the count", 1, 3, {3}, {}, End::Done, 0, {3, 0, 0}, false},
        {"a removed device ends it without a stop", -1, 2, {0},
         [](MeasurementRun &) {
             // The list is emptied before the notice is posted, since the notice does not say
             // which device went; the run ends because its own device is no longer found.
             fake::library().devices.clear();
             fake::postDeviceChange(DBT_DEVICEREMOVECOMPLETE, &removal);
         },
         End::DeviceRemoved, 0, {1, 0, 0}, false},
        // The library tells one session of the process of a removal, not which device went.
        {"another device's removal leaves it going", -1, 2, {0},
         [this](MeasurementRun &r) {
             // The same notice as in the case above, but with the device still listed. It has to
             // be delivered before running() is asked, or the check would pass without the notice
             // having been handled.
             fake::postDeviceChange(DBT_DEVICEREMOVECOMPLETE, &removal);
             deliverPosted();
             EXPECT_TRUE(r.running());
             r.stop();
         },
         End::Stopped, 0, {1, 0, 0}, true},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one session and one fake library. scopeData appends, the stop calls are
        // counted per case, and the removal case empties the device list, so all three are set
        // anew here.
        fake::library().scopeData.clear();
        scopeData(c.spectra);
        fake::library().calls.clear();
        fake::library().devices = {fake::identity("SN1", 0)};
        MeasurementRun run(session);
        int ends = 0;
        QObject::connect(&run, &MeasurementRun::ended, [&](const MeasurementRun::Outcome &) { ++ends; });
        ASSERT_EQ(run.start(c.count), 0);
        EXPECT_TRUE(run.running());
        for (intptr_t post : c.posts)
            fake::postMeasurementReady(post);
        deliverPosted();
        if (c.then)
            c.then(run);
        // Handles what the step above posted, such as the removal notice; a run that ended inside
        // that step finds nothing new here.
        deliverPosted();
        run.stop();   // a run that ended already is not stopped again, nor reported twice
        ASSERT_TRUE(run.outcome());
        EXPECT_FALSE(run.running());
        EXPECT_EQ(run.outcome()->end, c.end);
        EXPECT_EQ(run.outcome()->code, c.code);
        EXPECT_EQ(run.counts().fetched, c.counts.fetched);
        EXPECT_EQ(run.counts().missing, c.counts.missing);
        EXPECT_EQ(run.counts().failed, c.counts.failed);
        // Checked after the extra stop, so a second report of the same end would show as 2.
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(fake::library().callsOf("MXS_StopMeasure").size(), c.stopped ? 1u : 0u);
    }
}

// Follows an exception from a listener: the run takes it as its end instead of letting it leave
// the event loop, and keeps the exception's text within its own message.
TEST_F(MeasurementRunTest, AThrowingConsumerEndsTheRunWithItsMessageAndAStop)
{
    scopeData(3);
    MeasurementRun run(session);
    Keeper keeper;
    keeper.onFetch = [](const FetchedSpectrum &spectrum) {
        if (spectrum.sequence == 2)
            throw std::runtime_error("disk full");
    };
    // The registration has to be kept in a variable, as the keeper is taken off again once that
    // object is destroyed.
    const SpectrumRegistration registration = run.listen(keeper);
    ASSERT_EQ(run.start(3), 0);
    for (int i = 0; i < 3; ++i)
        fake::postMeasurementReady(0);
    deliverPosted();
    ASSERT_TRUE(run.outcome());
    EXPECT_EQ(run.outcome()->end, End::HandlerFailed);
    EXPECT_NE(run.outcome()->message.indexOf(QStringLiteral("disk full")), -1);
    // Only the first spectrum counts: the second was being handed out when the consumer threw, and
    // the third post came after the end.
    EXPECT_EQ(run.counts().fetched, 1u);
    EXPECT_EQ(fake::library().callsOf("MXS_StopMeasure").size(), 1u);
}

TEST_F(MeasurementRunTest, AFailedStartIsNoRun)
{
    // The scripted -4 is what MXS_Measure returns next, and start hands it on unchanged.
    fake::library().script("MXS_Measure", {-4});
    MeasurementRun run(session);
    EXPECT_EQ(run.start(2), -4);
    EXPECT_FALSE(run.running());
    EXPECT_FALSE(run.outcome());
    // A message that arrives although nothing was started must neither be counted nor cause a stop
    // call.
    fake::postMeasurementReady(0);
    deliverPosted();
    EXPECT_EQ(run.counts().fetched, 0u);
    EXPECT_TRUE(fake::library().callsOf("MXS_StopMeasure").empty());
}

TEST_F(MeasurementRunTest, WaitRunsTheEventLoopUntilTheRunEnds)
{
    scopeData(2);
    MeasurementRun run(session);
    ASSERT_EQ(run.start(2), 0);
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(0);
    // No deliverPosted is needed here: wait itself processes the two posts queued above and
    // returns the outcome once the count is reached.
    EXPECT_EQ(run.wait().end, End::Done);
    EXPECT_EQ(run.counts().fetched, 2u);
}

TEST_F(MeasurementRunTest, AListenerIsHandedEachSpectrumWithItsRangeAndSettingsWhileItsRegistrationLives)
{
    // Four posts, one spectrum each: both keepers get 1 and 2, the second leaves at the end of the
    // inner block, the first alone gets 3, and nobody is registered for 4.
    scopeData(4);
    MeasurementRun run(session);
    Keeper first, second;
    SpectrumRegistration firstListens = run.listen(first);
    {
        SpectrumRegistration secondListens = run.listen(second);
        ASSERT_EQ(run.start(-1), 0);
        fake::postMeasurementReady(0);
        deliverPosted();
        // Moved, the registration goes on; the one moved from ends nothing.
        SpectrumRegistration moved = std::move(secondListens);
        secondListens.reset();
        fake::postMeasurementReady(0);
        deliverPosted();
    }
    fake::postMeasurementReady(0);
    deliverPosted();
    firstListens.reset();
    fake::postMeasurementReady(0);
    deliverPosted();
    EXPECT_EQ(first.sequences, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(second.sequences, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(first.last.firstPixel, 10u);
    // Both ends of the range count: pixels 10 to 19 are 19 - 10 + 1 = 10 values.
    EXPECT_EQ(first.last.count, 10u);
    ASSERT_NE(first.last.settings, nullptr);
    const float integrationTime = first.last.settings->IntegrationTime;   // a packed field: read, not bound
    EXPECT_EQ(integrationTime, 12.5f);
    // The fourth spectrum was fetched and counted although no listener was left; counting does not
    // depend on who listens.
    EXPECT_EQ(run.counts().fetched, 4u);
}

TEST_F(MeasurementRunTest, AListenerMayEndARegistrationWhileASpectrumIsHandedOut)
{
    scopeData(2);
    MeasurementRun run(session);
    Keeper leaving, after;
    SpectrumRegistration afterListens;
    SpectrumRegistration leavingListens = run.listen(leaving);
    // Registered second on purpose, because spectra are handed out in the order of registration
    // and this keeper has to stand behind the one that ends both.
    afterListens = run.listen(after);
    // The first ends both registrations: the one behind it is not handed this spectrum either.
    leaving.onFetch = [&](const FetchedSpectrum &) {
        leavingListens.reset();
        afterListens.reset();
    };
    ASSERT_EQ(run.start(2), 0);
    fake::postMeasurementReady(0);
    fake::postMeasurementReady(0);
    deliverPosted();
    // The first spectrum was recorded before the callback ended the registrations; the second
    // reaches neither keeper but still completes the count of 2.
    EXPECT_EQ(leaving.sequences, std::vector<uint32_t>{1});
    EXPECT_TRUE(after.sequences.empty());
    EXPECT_EQ(run.outcome()->end, End::Done);
}

TEST_F(MeasurementRunTest, ARegistrationOutlivingTheSessionEndsNothing)
{
    Keeper keeper;
    SpectrumRegistration registration;
    {
        // The inner block destroys the session first while the registration stays. From then on
        // the registration must report itself inactive, and resetting it must not reach for the
        // session that is gone.
        DeviceSession other;
        registration = other.listen(keeper);
        EXPECT_TRUE(registration.active());
    }
    EXPECT_FALSE(registration.active());
    registration.reset();
}

} // namespace
