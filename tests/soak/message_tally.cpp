#include "message_tally.h"

#include "U_Usb.h"

#include <QEvent>

#include <stdexcept>

namespace {
MessageTally *attached = nullptr;
}

MessageTally::MessageTally(MessageWindow *window, QObject *receiver)
    : m_window(window), m_receiver(receiver), m_originalPost(window->post)
{
    if (attached)
        throw std::logic_error("a message tally is attached already");
    attached = this;
    m_window->post = &MessageTally::post;
    m_receiver->installEventFilter(this);
}

MessageTally::~MessageTally()
{
    m_receiver->removeEventFilter(this);
    m_window->post = m_originalPost;
    attached = nullptr;
}

void MessageTally::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    MessageTally &tally = *attached;
    std::lock_guard<std::mutex> lock(tally.m_mutex);
    tally.m_inFlight.push_back(message);
    ++tally.m_posted;
    if (message == MeasurementReadyMessage)
        ++tally.m_measurementPosted;
    tally.m_originalPost(window, message, wParam, lParam);
}

bool MessageTally::eventFilter(QObject *watched, QEvent *event)
{
    // The posted messages are the only events of a registered type this object receives.
    if (watched != m_receiver || event->type() < QEvent::User)
        return false;
    uint32_t message = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_inFlight.empty()) {
            ++m_unmatched;
            return false;
        }
        message = m_inFlight.front();
        m_inFlight.pop_front();
    }
    // Counted before the handler runs: it may run nested loops that deliver later messages.
    ++m_delivered;
    if (message == MeasurementReadyMessage)
        ++m_measurementHandled;
    else if (message == WM_DEVICECHANGE)
        ++m_deviceChangesHandled;
    else
        ++m_otherHandled;
    return false;
}
