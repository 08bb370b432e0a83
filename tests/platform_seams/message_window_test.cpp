/*
 * Exercises the Qt window that carries library messages to the window thread, then the event guard
 * and the replaceable clocks. A post puts a message in a queue, and the handler runs later from
 * the window thread's event loop, in batches whose wake-up depends on the rate of posts. The
 * window tests therefore post first, run events in a controlled way, and then compare what was
 * handled, in which order and after how many wake-ups.
 */
#include "event_guard.h"
#include "session/message_window.h"
#include "session/system_clock.h"
#include "text/text_conversion.h"
#include "window_test_support.h"

#include <QDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <thread>
#include <vector>

namespace {

struct Posted {
    uint32_t message;
    intptr_t wParam;
    bool operator==(const Posted &other) const { return message == other.message && wParam == other.wParam; }
};

TEST(QtMessageWindow, DeliversPostsFromAnotherThreadInOrderOnTheWindowThread)
{
    std::vector<Posted> received;
    std::vector<bool> onWindowThread;
    QtMessageWindow window([&](uint32_t message, intptr_t wParam, intptr_t) {
        received.push_back({message, wParam});
        onWindowThread.push_back(QThread::currentThread() == qApp->thread());
    });
    MessageWindow *target = window.window();
    std::thread poster([target] {
        for (intptr_t i = 0; i < 200; ++i)
            target->post(target, MeasurementReadyMessage, i, 0);
    });
    // Joining before any event runs means all 200 posts are made while the window thread handles
    // nothing, so an entry in received here could only come from a direct call.
    poster.join();
    EXPECT_TRUE(received.empty()) << "posting must not call the handler directly";
    processPostedEvents();
    ASSERT_EQ(received.size(), 200u);
    for (intptr_t i = 0; i < 200; ++i)
        EXPECT_EQ(received[static_cast<size_t>(i)], (Posted{MeasurementReadyMessage, i}));
    // Counts the deliveries that ran on some other thread; there must be none.
    EXPECT_EQ(std::count(onWindowThread.begin(), onWindowThread.end(), false), 0);
}

TEST(QtMessageWindow, DeliversWhileAModalDialogRunsItsOwnLoop)
{
    int delivered = 0;
    QtMessageWindow window([&](uint32_t, intptr_t, intptr_t) { ++delivered; });
    QDialog dialog;
    // Stays -1 if the inner timer never runs, which sets that case apart from a message that was
    // not delivered.
    int deliveredInsideLoop = -1;
    // A zero timer fires once dialog.exec() is running, so the post is made inside the dialog's
    // own loop.
    QTimer::singleShot(0, &dialog, [&] {
        window.window()->post(window.window(), MeasurementReadyMessage, 0, 0);
        // The 20 ms give the nested loop time to deliver; the count is taken before reject() ends
        // that loop, so a later delivery cannot pass.
        QTimer::singleShot(20, &dialog, [&] {
            deliveredInsideLoop = delivered;
            dialog.reject();
        });
    });
    dialog.exec();
    EXPECT_EQ(deliveredInsideLoop, 1);
}

TEST(QtMessageWindow, AFloodOfMessagesLeavesTimersTheirTurnAndKeepsItsOrder)
{
    // Each message takes 0.2 ms: the 2000 waiting need 400 ms, far more than one batch.
    std::vector<intptr_t> handled;
    QtMessageWindow window([&](uint32_t, intptr_t wParam, intptr_t) {
        handled.push_back(wParam);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    constexpr intptr_t Posted = 2000;
    for (intptr_t i = 0; i < Posted; ++i)
        window.window()->post(window.window(), MeasurementReadyMessage, i, 0);
    EXPECT_EQ(window.waiting(MeasurementReadyMessage), std::size_t(Posted));
    // waiting() with a message number counts that message alone, and none of this number was
    // posted.
    EXPECT_EQ(window.waiting(WM_USER + 7), 0u);

    std::size_t waitingWhenTheTimerRan = 0;
    bool timerRan = false;
    QTimer::singleShot(0, [&] {
        timerRan = true;
        // Records how much of the queue is left at the moment the timer gets its turn.
        waitingWhenTheTimerRan = window.waiting();
    });
    while (!timerRan)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // More than 1000 of the 2000 messages must still wait, so the timer ran before half of the
    // handler's 400 ms had passed.
    EXPECT_GT(waitingWhenTheTimerRan, std::size_t(Posted) / 2) << "the timer waited for the queue";

    while (window.waiting() != 0)
        QCoreApplication::processEvents();
    ASSERT_EQ(handled.size(), std::size_t(Posted));
    for (intptr_t i = 0; i < Posted; ++i)
        ASSERT_EQ(handled[std::size_t(i)], i);
}

// Counts the events that wake the window to handle a batch: its own, and its timer's.
class WakeCounter : public QObject {
public:
    int wakes = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Event types from QEvent::User upwards are application-defined, which takes in an event
        // the window posts to itself.
        if (event->type() >= QEvent::User || event->type() == QEvent::Timer)
            ++wakes;
        // Returning false lets the event go on to its receiver; true would swallow the wake-up
        // being counted.
        return false;
    }
};

TEST(QtMessageWindow, AtThousandsOfPostsASecondOneWakeUpHandlesMany)
{
    // 2000 posts at 20,000 a second from the library's thread, the window thread idle between
    // them: woken for each, it would see about one event per post. Looking again each
    // millisecond, it wakes about once a millisecond, however slow the machine makes the run.
    std::vector<intptr_t> handled;
    QtMessageWindow window([&](uint32_t, intptr_t wParam, intptr_t) { handled.push_back(wParam); });
    WakeCounter counter;
    window.installEventFilter(&counter);
    // A timer event goes to the timer object and not to its parent, so the window's children need
    // the filter too.
    for (QObject *child : window.children())
        child->installEventFilter(&counter);
    constexpr intptr_t Posts = 2000;
    MessageWindow *target = window.window();
    std::atomic<bool> done{false};
    std::thread poster([&] {
        auto next = std::chrono::steady_clock::now();
        for (intptr_t i = 0; i < Posts; ++i) {
            target->post(target, MeasurementReadyMessage, i, 0);
            // The schedule advances by a fixed 50 microseconds instead of starting from the
            // current time, so a late post is caught up and the 2000 posts aim at 100 ms in total.
            next += std::chrono::microseconds(50);
            std::this_thread::sleep_until(next);
        }
        done = true;
    });
    // done is tested first: it is set after the last post, so once it is true an empty queue
    // really means that everything was handled. The 5 ms limit keeps the loop checking when no
    // event arrives.
    while (!done || window.waiting() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    poster.join();

    ASSERT_EQ(handled.size(), std::size_t(Posts));
    for (intptr_t i = 0; i < Posts; ++i)
        ASSERT_EQ(handled[std::size_t(i)], i);
    // Fewer than 500 wake-ups for 2000 posts, so on average each one handles more than four
    // messages.
    EXPECT_LT(counter.wakes, Posts / 4);
}

TEST(QtMessageWindow, ABusyWindowThatWouldLookAgainLaterIsWokenOnceTheBoundOfWaitingPostsIsReached)
{
    int handled = 0;
    QtMessageWindow window([&](uint32_t, intptr_t, intptr_t) { ++handled; });
    MessageWindow *target = window.window();
    // A busy rate: more than BusyPosts posts within one span, seen by the post after the span.
    for (int i = 0; i < QtMessageWindow::BusyPosts + 5; ++i)
        target->post(target, MeasurementReadyMessage, i, 0);
    // The rate is judged by a post made after the span has ended, hence the extra millisecond and
    // the single post that follows.
    std::this_thread::sleep_for(QtMessageWindow::RateSpan + std::chrono::milliseconds(1));
    target->post(target, MeasurementReadyMessage, 0, 0);
    // The batch that handles them leaves an event for the rest; that one finds the queue empty.
    QCoreApplication::sendPostedEvents(&window);
    QCoreApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.waiting(), 0u);
    // The posts that set up the busy state were handled too, so they are subtracted from the final
    // count.
    const int before = handled;

    // The window now looks again on its timer, which posted events do not run: posts below the
    // bound wait for it, the one reaching the bound wakes the window.
    for (std::size_t i = 1; i < QtMessageWindow::WakeAtWaiting; ++i)
        target->post(target, MeasurementReadyMessage, intptr_t(i), 0);
    QCoreApplication::sendPostedEvents(&window);
    // One post short of the bound, sending the window's posted events handles nothing.
    EXPECT_EQ(window.waiting(), QtMessageWindow::WakeAtWaiting - 1);
    target->post(target, MeasurementReadyMessage, 0, 0);
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(window.waiting(), 0u);
    EXPECT_EQ(handled - before, int(QtMessageWindow::WakeAtWaiting));
}

// Three single posts, each handled before the next, never reach the busy rate, so none of them has
// to wait for the timer.
TEST(QtMessageWindow, AnOccasionalPostIsHandledAtTheNextEventRound)
{
    int handled = 0;
    QtMessageWindow window([&](uint32_t, intptr_t, intptr_t) { ++handled; });
    for (int i = 1; i <= 3; ++i) {
        window.window()->post(window.window(), MeasurementReadyMessage, i, 0);
        processPostedEvents();
        EXPECT_EQ(handled, i);
    }
}

TEST(EventGuard, ShowsTheConversionMessageAndSkipsTheRestOfTheHandler)
{
    MessageCapture capture;
    bool rest = false;
    runGuarded([&] {
        // The exception leaves the lambda here, so the assignment after it never runs and rest
        // stays false.
        throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
        rest = true;
    });
    EXPECT_FALSE(rest);
    EXPECT_EQ(capture.texts, QStringList{"'x' is not a valid integer value"});
}

TEST(SystemClock, TickAndClockSourcesAreReplaceable)
{
    // The value lies 16 below the wrap to 0 and needs all 32 bits, so a signed or narrower
    // conversion on the way would show.
    setTickSource([] { return 0xFFFFFFF0u; });
    EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
    // An empty function brings back the built-in source, which also keeps the replacement from
    // reaching later tests.
    setTickSource({});
    const uint32_t first = tickCount();
    // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
    EXPECT_LE(static_cast<uint32_t>(tickCount() - first), 1000u);

    const QDateTime fixed(QDate(2024, 5, 17), QTime(13, 45, 59));
    setClockSource([fixed] { return fixed; });
    EXPECT_EQ(localDateTime(), fixed);
    setClockSource({});
    EXPECT_NE(localDateTime(), fixed);
}

}  // namespace
