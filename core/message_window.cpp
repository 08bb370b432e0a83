#include "message_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {
const QEvent::Type BatchEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

QtMessageWindow::QtMessageWindow(Handler handler, QObject *parent)
    : QObject(parent), m_window{{&QtMessageWindow::post}, this}, m_handler(std::move(handler))
{
}

QtMessageWindow::~QtMessageWindow() = default;

void QtMessageWindow::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    QtMessageWindow &owner = *reinterpret_cast<Bridge *>(window)->owner;
    const std::lock_guard<std::mutex> lock(owner.m_mutex);
    owner.m_queue.push_back({message, wParam, lParam});
    ++owner.m_waitingByMessage[message];
    if (!owner.m_wakePosted)
        owner.postWakeLocked();
}

void QtMessageWindow::postWakeLocked()
{
    m_wakePosted = true;
    // postEvent is thread-safe. An event posted while Qt delivers posted events waits for the
    // next round, after input and timers: that is what ends a batch's turn.
    QCoreApplication::postEvent(this, new QEvent(BatchEventType));
}

std::size_t QtMessageWindow::waiting() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

std::size_t QtMessageWindow::waiting(uint32_t message) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_waitingByMessage.find(message);
    return found == m_waitingByMessage.end() ? 0 : found->second;
}

void QtMessageWindow::continueWith(std::function<bool()> step)
{
    m_continuation = std::move(step);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_wakePosted)
        postWakeLocked();
}

bool QtMessageWindow::event(QEvent *event)
{
    if (event->type() == BatchEventType) {
        handleBatch();
        return true;
    }
    return QObject::event(event);
}

void QtMessageWindow::handleBatch()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_wakePosted = false;
    }
    QElapsedTimer batch;
    batch.start();
    for (;;) {
        if (m_continuation) {
            {
                // The rest goes on in the next batch, or in a modal loop that the step opens.
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_wakePosted)
                    postWakeLocked();
            }
            const std::function<bool()> step = m_continuation;   // a step may replace it
            if (step())
                m_continuation = nullptr;
            if (batch.elapsed() >= BatchMilliseconds)
                return;
            continue;
        }
        Posted next{};
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty())
                return;
            next = m_queue.front();
            m_queue.pop_front();
            --m_waitingByMessage[next.message];
            // The rest is handled by the next batch, or by a modal loop that the handler may
            // open: that loop delivers posted events too.
            if (!m_queue.empty() && !m_wakePosted)
                postWakeLocked();
        }
        if (m_handler)
            m_handler(next.message, next.wParam, next.lParam);
        if (batch.elapsed() >= BatchMilliseconds)
            return;
    }
}
