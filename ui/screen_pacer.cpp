/*
 * Draws at once when a whole frame has passed since the last drawing, and otherwise arms a
 * single-shot timer for the rest of that frame, so requests in between share one drawing.
 */
#include "screen_pacer.h"

#include "session/system_clock.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
constexpr double FallbackRefreshRate = 60.0;
}  // namespace

ScreenPacer::ScreenPacer(QWidget *window, std::function<void()> draw)
    : QObject(window), m_window(window), m_draw(std::move(draw))
{
    m_frameEnd.setSingleShot(true);
    m_frameEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_frameEnd, &QTimer::timeout, this, &ScreenPacer::drawNow);
}

int ScreenPacer::frameMilliseconds() const
{
    const QScreen *screen = m_window->screen();
    double rate = screen ? screen->refreshRate() : 0.0;
    // Negated so that a NaN rate takes the fallback too.
    if (!(rate >= 1.0))
        rate = FallbackRefreshRate;
    // At 144 Hz, 6.94 ms becomes 7.
    return std::max(1, int(std::ceil(1000.0 / rate)));
}

void ScreenPacer::request()
{
    m_waiting = true;
    if (m_drawing || m_frameEnd.isActive())
        return;
    const int frame = frameMilliseconds();
    // Unsigned subtraction survives a wrap of the tick count; a first request counts as a full
    // frame.
    const uint32_t since = m_drawnBefore ? tickCount() - m_lastDrawn : uint32_t(frame);
    if (since >= uint32_t(frame))
        drawNow();
    else
        m_frameEnd.start(frame - int(since));
}

void ScreenPacer::drawNow()
{
    m_frameEnd.stop();
    if (!m_waiting || m_drawing)
        return;
    m_drawing = true;
    // Cleared before m_draw, so a request made while drawing is kept.
    m_waiting = false;
    m_drawnBefore = true;
    m_lastDrawn = tickCount();
    m_draw();
    m_drawing = false;
    // Values that changed while drawing wait for the next frame.
    if (m_waiting)
        m_frameEnd.start(frameMilliseconds());
}
