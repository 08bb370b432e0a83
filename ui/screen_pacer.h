// Brings a window's fast-changing values to the screen no more often than its screen refreshes:
// the window keeps the newest values as they change and draws them when a frame has passed since
// it last drew, or else at the end of that frame. Some moments draw at once whatever the pace:
// the end of a run, Stop, a message box.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QWidget;

class ScreenPacer : public QObject {
public:
    // `draw` brings the waiting values to `window`'s screen.
    ScreenPacer(QWidget *window, std::function<void()> draw);

    // New values wait: drawn now when a frame has passed since the last drawing (by the system's
    // tick count), else when the frame ends.
    void request();
    // Draws what waits, now.
    void drawNow();
    bool waiting() const { return m_waiting; }

    // One refresh of the window's screen, in whole milliseconds rounded up; 60 Hz when the
    // screen does not tell.
    int frameMilliseconds() const;

private:
    QWidget *m_window;
    std::function<void()> m_draw;
    QTimer m_frameEnd;
    bool m_waiting = false;
    bool m_drawing = false;
    bool m_drawnBefore = false;
    uint32_t m_lastDrawn = 0;   // tick count
};
