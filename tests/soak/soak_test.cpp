// The four windows, created as the program creates them, through a long random session on the
// simulated library: faults in every operation, devices unplugged under running measurements,
// bad input in every field, parameter saves checked byte by byte, and message boxes that run
// their own loop as a modal box does.
//
//   MX7730_SOAK_MESSAGES  measurement messages to handle (default 3000)
//   MX7730_SOAK_SEED      replays a session (the seed is printed at the start)
//   MX7730_SOAK_SECONDS   time limit (default: generous for the size)
//   MX7730_SOAK_TRACE     set: every action is printed to stderr as it happens
#include "message_tally.h"
#include "session/message_window.h"
#include "modal_message_sink.h"
#include "mx7730_sim.h"
#include "program_windows.h"
#include "soak_session.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <random>

namespace {

// Runs one randomized session against the simulated board and judges it at the end. The seed and
// limits come from the environment. The seed feeds the simulator's noise, the session's choices
// and, offset by one, the message boxes, so a printed seed replays the same choices. The test
// configures the simulator first, then creates the windows, the tally that watches their session,
// and last the session that drives them. Running, draining and printing the figures come before
// the checks on the totals, so a failing session still leaves its report.
constexpr long long DefaultMessages = 3000;
// A box runs its own event loop, so another can open while it is up. Three deep is accepted, a
// fourth fails the test.
constexpr int MaximumBoxDepth = 3;
constexpr int BoxLoopMilliseconds = 4;   // how long a box stays open at most
// Simulated durations are multiplied by this: 500 ms on the board takes about 50 ms here.
constexpr double SimulatedTimeScale = 0.1;

// Zero is a valid seed, because only the parse result decides. An unset or unreadable variable
// gives a random seed built from two 32-bit draws.
uint64_t soakSeed()
{
    bool ok = false;
    const qulonglong seed = qEnvironmentVariable("MX7730_SOAK_SEED").toULongLong(&ok);
    return ok ? seed : (uint64_t(std::random_device{}()) << 32 | std::random_device{}());
}

// Unset, malformed, overflowing, zero and negative values all give the fallback, so callers can
// rely on a positive number.
long long environmentNumber(const char *name, long long fallback)
{
    bool ok = false;
    const long long value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

// The peak covers the whole process since its start, so tests run earlier in the same program
// count too. Linux reports it in kilobytes.
long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The casts to unsigned long long match %llu on platforms where uint64_t is a different type.
void printFigures(uint64_t seed, const SoakFigures &f, const MessageTally &tally, const ModalMessageSink &boxes,
                  double seconds)
{
    std::printf("[soak] ---- figures (seed %llu) ----\n", static_cast<unsigned long long>(seed));
    std::printf("[soak] measurement messages handled: %lld (posted %lld); device changes handled: %lld\n",
                tally.measurementMessagesHandled(), tally.measurementMessagesPosted(), tally.deviceChangesHandled());
    std::printf("[soak] wall time: %.1f s; peak memory (maxrss): %.1f MB\n", seconds,
                double(peakResidentKilobytes()) / 1024.0);
    std::printf("[soak] actions: %lld; runs started: %lld (counted %lld, endless %lld, RAM %lld); starts refused: %lld; "
                "stops: %lld; graph toggles: %lld\n",
                f.actions, f.runsStarted, f.countedRuns, f.endlessRuns, f.ramRuns, f.startsRefused, f.stops,
                f.graphToggles);
    std::printf("[soak] plugs: %lld; unplugs: %lld (of the active device %lld, during its run %lld); "
                "activations: %lld; deactivations: %lld; list updates: %lld; communication opened: %lld\n",
                f.plugs, f.unplugs, f.unplugsOfActiveDevice, f.unplugsDuringRun, f.activations, f.deactivations,
                f.listUpdates, f.communicationOpenings);
    std::printf("[soak] parameter editor: %lld showings; saves checked: %lld succeeded, %lld failed; "
                "%lld unchecked (record unreadable)\n",
                f.editorShowings, f.savesSucceeded, f.savesFailed, f.savesUnchecked);
    std::printf("[soak] stand-alone settings: %lld writes checked, %lld reads; digital clicks: %lld; analog clicks: %lld\n",
                f.settingsWritesChecked, f.settingsReads, f.digitalClicks, f.analogClicks);
    std::printf("[soak] faults injected: %lld\n", f.faultsInjected());
    for (const auto &entry : f.faults)
        std::printf("[soak]   %-24s %lld\n", entry.first.c_str(), entry.second);
    std::printf("[soak] message boxes: %lld, deepest nesting: %d\n", boxes.shown(), boxes.maximumDepth());
    for (const auto &entry : boxes.textCounts())
        std::printf("[soak]   %7lld  %s\n", entry.second, qPrintable(entry.first));
    std::printf("[soak] seed: %llu (replay: MX7730_SOAK_SEED=%llu)\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    // Flushed so that the figures are out even if destroying the windows crashes afterwards.
    std::fflush(stdout);
}

TEST(Soak, WindowsSurviveFaultsUnplugsAndBadInput)
{
    const uint64_t seed = soakSeed();
    const long long messages = environmentNumber("MX7730_SOAK_MESSAGES", DefaultMessages);
    // The time limit grows with the size: the default 3000 messages give 300 + 300 = 600 seconds.
    const double seconds = double(environmentNumber("MX7730_SOAK_SECONDS", 300 + messages / 10));
    std::printf("[soak] seed %llu, %lld measurement messages (replay: MX7730_SOAK_SEED=%llu)\n",
                static_cast<unsigned long long>(seed), messages, static_cast<unsigned long long>(seed));
    // Without the flush, a crash in the session could lose the seed needed to replay it.
    std::fflush(stdout);

    // The simulated board: its own record folder, reproducible noise, time running fast.
    QTemporaryDir stateFolder;
    // Declared outside the inner block, the folder outlives the windows that work on the board's
    // records.
    ASSERT_TRUE(stateFolder.isValid());
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
    qputenv("MX7730_SIM_DEVICES", "SOAK1:5:3648,SOAK2:10:2048,SOAK3:1:256");
    qputenv("MX7730_SIM_PORT", "usb");
    qputenv("MX7730_SIM_SEED", QByteArray::number(qulonglong(seed)));
    qputenv("MX7730_SIM_TIME_SCALE", QByteArray::number(SimulatedTimeScale));
    // Faults inherited from the caller's environment would mix with those the session injects and
    // counts.
    qunsetenv("MX7730_SIM_FAULTS");
    mx7730sim::reset();
    mx7730sim::setStateFolder(stateFolder.path().toStdString());
    mx7730sim::setNoiseSeed(seed);
    ASSERT_TRUE(mx7730sim::setTimeScale(SimulatedTimeScale));

    // Declared before the windows, so it is destroyed after them. The different seed keeps its
    // random sequence apart from the session's.
    ModalMessageSink boxes(seed + 1, BoxLoopMilliseconds);
    QElapsedTimer wall;
    wall.start();
    {
        // As the program creates them.
        ProgramWindows windows;
        MainWindow &Form1 = windows.Form1;
        DigitalIoWindow &frmDigIO = windows.frmDigIO;
        AnalogIoWindow &frmAnIO = windows.frmAnIO;
        ParameterWindow &frmEEprom = windows.frmEEprom;
        Form1.show();

        MessageTally tally(windows.session);

        SoakSession session(seed, Form1, frmDigIO, frmAnIO, frmEEprom, tally, boxes);
        const bool reached = session.run(messages, seconds);
        // Runs even when the time limit was hit, since the comparison of posted and delivered
        // messages below only means something once the queue is drained.
        const bool drained = session.finish();
        printFigures(seed, session.figures(), tally, boxes, double(wall.elapsed()) / 1000.0);

        EXPECT_TRUE(reached);
        EXPECT_TRUE(drained);
        // At least, not exactly: messages handled while finishing can push the total past the
        // target.
        EXPECT_GE(tally.measurementMessagesHandled(), messages);
        EXPECT_EQ(tally.delivered(), tally.posted()) << "messages lost";
        EXPECT_LE(boxes.maximumDepth(), MaximumBoxDepth)
            << "message boxes stacked: " << boxes.deepestStack().join(QStringLiteral(" > ")).toStdString();
        EXPECT_EQ(boxes.emptyTexts(), 0) << "message boxes without a text";
        // Saves whose record could not be read do not count, so a session that verified none
        // cannot pass.
        EXPECT_GT(session.figures().savesSucceeded + session.figures().savesFailed, 0) << "no save was checked";
        // Also true for failures recorded earlier in this test, not just by the checks above.
        if (::testing::Test::HasFailure())
            std::printf("[soak] last actions:\n  %s\n", qPrintable(session.lastActions().join(QStringLiteral("\n  "))));
    }
    // Comes after the inner block, when the windows are gone and the record folder still exists.
    mx7730sim::reset();
}

} // namespace
