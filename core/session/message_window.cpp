#include "session/message_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {
const QEvent::Type BatchEventType = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

QtMessageWindow::QtMessageWindow(Handler handler, QObject *parent)
    : QObject(parent), m_window{{&QtMessageWindow::post}, this}, m_handler(std::move(handler))
{
    m_lookAgain.setParent(this);
    m_lookAgain.setObjectName(QStringLiteral("lookAgain"));
    m_lookAgain.setSingleShot(true);
    m_lookAgain.setTimerType(Qt::PreciseTimer);
    m_lookAgain.setInterval(LookAgainMilliseconds);
    connect(&m_lookAgain, &QTimer::timeout, this, &QtMessageWindow::handleBatch);
}

QtMessageWindow::~QtMessageWindow() = default;

void QtMessageWindow::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    QtMessageWindow &owner = *reinterpret_cast<Bridge *>(window)->owner;
    const std::lock_guard<std::mutex> lock(owner.m_mutex);
    owner.m_queue.push_back({message, wParam, lParam});
    ++owner.m_waitingByMessage[message];
    const auto now = std::chrono::steady_clock::now();
    if (now - owner.m_spanStart >= RateSpan) {
        owner.m_busy = owner.m_postsInSpan >= BusyPosts && now - owner.m_spanStart < 2 * RateSpan;
        owner.m_spanStart = now;
        owner.m_postsInSpan = 0;
    }
    ++owner.m_postsInSpan;
    if (!owner.m_wakePosted && (!owner.m_lookingAgain || owner.m_queue.size() >= WakeAtWaiting))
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
        m_lookingAgain = false;
    }
    // Woken before the look it waited for: that look would find what this batch handles.
    m_lookAgain.stop();
    QElapsedTimer batch;
    batch.start();
    bool handledAny = false;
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
            if (m_queue.empty()) {
                // At a busy rate more comes soon: look again then, without a wake-up per post.
                // A few looks in a row that find nothing leave waking to the next post again.
                m_emptyLooks = handledAny ? 0 : m_emptyLooks + 1;
                if (m_busy && m_emptyLooks < EmptyLooks && !m_wakePosted) {
                    m_lookingAgain = true;
                    m_lookAgain.start();
                }
                return;
            }
            next = m_queue.front();
            m_queue.pop_front();
            --m_waitingByMessage[next.message];
            // The rest is handled by the next batch, or by a modal loop that the handler may
            // open: that loop delivers posted events too.
            if (!m_queue.empty() && !m_wakePosted)
                postWakeLocked();
        }
        handledAny = true;
        if (m_handler)
            m_handler(next.message, next.wParam, next.lParam);
        if (batch.elapsed() >= BatchMilliseconds)
            return;
    }
}
