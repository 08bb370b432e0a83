/*
 * Carries messages from a plain function pointer into Qt's event loop: post() packs the values
 * into an event and returns without waiting, and event() later passes them to the handler in the
 * thread the QtMessageWindow lives in.
 */
#include "message_window.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
// Reserved at run time, so the number clashes with no other registered event type and event() can
// rely on it for its static_cast.
const QEvent::Type DeviceMessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class DeviceMessageEvent : public QEvent {
public:
    DeviceMessageEvent(uint32_t postedMessage, intptr_t postedWParam, intptr_t postedLParam)
        : QEvent(DeviceMessageEventType), message(postedMessage), wParam(postedWParam), lParam(postedLParam)
    {
    }
    const uint32_t message;
    const intptr_t wParam;
    const intptr_t lParam;
};
}  // namespace

QtMessageWindow::QtMessageWindow(Handler handler, QObject *parent)
    : QObject(parent), m_window{{&QtMessageWindow::post}, this}, m_handler(std::move(handler))
{
}

QtMessageWindow::~QtMessageWindow() = default;

void QtMessageWindow::post(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // Valid only for the window inside a Bridge, and only while that window is the Bridge's first
    // member and so shares its address.
    auto *bridge = reinterpret_cast<Bridge *>(window);
    // postEvent is thread-safe and keeps the posting order for one receiver.
    QCoreApplication::postEvent(bridge->owner, new DeviceMessageEvent(message, wParam, lParam));
}

bool QtMessageWindow::event(QEvent *event)
{
    if (event->type() == DeviceMessageEventType) {
        const auto *message = static_cast<DeviceMessageEvent *>(event);
        if (m_handler)
            m_handler(message->message, message->wParam, message->lParam);
        // Without a handler the message is dropped, yet still counts as handled.
        return true;
    }
    return QObject::event(event);
}
