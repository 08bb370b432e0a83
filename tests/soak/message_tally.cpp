/*
 * Replaces the post function of the session's message window with one that counts each message by
 * kind and then forwards it to the original. Handled counts are not recorded anywhere: they are
 * computed as posted minus still waiting, under the mutex the posting side holds too.
 */
#include "message_tally.h"

#include "U_Usb.h"
#include "session/device_session.h"
#include "session/message_window.h"

#include <stdexcept>

namespace {
// The post function receives no tally argument, so it finds its tally here.
MessageTally *attached = nullptr;
}

MessageTally::MessageTally(DeviceSession &session)
    : m_messageWindow(session.messageQueue()), m_window(session.messageWindow()), m_originalPost(m_window->post)
{
    if (attached)
        throw std::logic_error("a message tally is attached already");
    attached = this;
    m_window->post = &MessageTally::post;
}

MessageTally::~MessageTally()
{
    // The hook dereferences `attached`, so it is taken out before the pointer is cleared.
    m_window->post = m_originalPost;
    attached = nullptr;
}

void MessageTally::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    MessageTally &tally = *attached;
    // Held across the forwarding call; otherwise a message counted but not yet queued would look
    // handled.
    const std::lock_guard<std::mutex> lock(tally.m_mutex);
    ++tally.m_posted;
    if (message == MeasurementReadyMessage)
        ++tally.m_measurementPosted;
    else if (message == WM_DEVICECHANGE)
        ++tally.m_deviceChangesPosted;
    tally.m_originalPost(window, message, wParam, lParam);
}

long long MessageTally::handled(const std::atomic<long long> &postedCount, const uint32_t *message) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::size_t waiting = message ? m_messageWindow.waiting(*message) : m_messageWindow.waiting();
    return postedCount.load() - static_cast<long long>(waiting);
}

long long MessageTally::delivered() const
{
    return handled(m_posted, nullptr);
}

long long MessageTally::measurementMessagesHandled() const
{
    const uint32_t message = MeasurementReadyMessage;
    return handled(m_measurementPosted, &message);
}

long long MessageTally::deviceChangesHandled() const
{
    const uint32_t message = WM_DEVICECHANGE;
    return handled(m_deviceChangesPosted, &message);
}
