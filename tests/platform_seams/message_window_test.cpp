#include "event_guard.h"
#include "message_window.h"
#include "system_clock.h"
#include "text_conversion.h"
#include "window_test_support.h"

#include <QDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>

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
    poster.join();
    EXPECT_TRUE(received.empty()) << "posting must not call the handler directly";
    processPostedEvents();
    ASSERT_EQ(received.size(), 200u);
    for (intptr_t i = 0; i < 200; ++i)
        EXPECT_EQ(received[static_cast<size_t>(i)], (Posted{MeasurementReadyMessage, i}));
    EXPECT_EQ(std::count(onWindowThread.begin(), onWindowThread.end(), false), 0);
}

TEST(QtMessageWindow, DeliversWhileAModalDialogRunsItsOwnLoop)
{
    int delivered = 0;
    QtMessageWindow window([&](uint32_t, intptr_t, intptr_t) { ++delivered; });
    QDialog dialog;
    int deliveredInsideLoop = -1;
    QTimer::singleShot(0, &dialog, [&] {
        window.window()->post(window.window(), MeasurementReadyMessage, 0, 0);
        QTimer::singleShot(20, &dialog, [&] {
            deliveredInsideLoop = delivered;
            dialog.reject();
        });
    });
    dialog.exec();
    EXPECT_EQ(deliveredInsideLoop, 1);
}

TEST(EventGuard, ShowsTheConversionMessageAndSkipsTheRestOfTheHandler)
{
    MessageCapture capture;
    bool rest = false;
    runGuarded([&] {
        throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
        rest = true;
    });
    EXPECT_FALSE(rest);
    EXPECT_EQ(capture.texts, QStringList{"'x' is not a valid integer value"});
}

TEST(SystemClock, TickAndClockSourcesAreReplaceable)
{
    setTickSource([] { return 0xFFFFFFF0u; });
    EXPECT_EQ(tickCount(), 0xFFFFFFF0u);
    setTickSource({});
    const uint32_t first = tickCount();
    EXPECT_LE(static_cast<uint32_t>(tickCount() - first), 1000u);

    const QDateTime fixed(QDate(2024, 5, 17), QTime(13, 45, 59));
    setClockSource([fixed] { return fixed; });
    EXPECT_EQ(localDateTime(), fixed);
    setClockSource({});
    EXPECT_NE(localDateTime(), fixed);
}

}  // namespace
