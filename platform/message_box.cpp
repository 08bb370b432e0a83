#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace {
MessageSink &sink()
{
    static MessageSink installed;
    return installed;
}

std::vector<BeforeEachMessage *> &beforeEachMessage()
{
    static std::vector<BeforeEachMessage *> registered;
    return registered;
}
}  // namespace

BeforeEachMessage::BeforeEachMessage(std::function<void()> action) : m_action(std::move(action))
{
    beforeEachMessage().push_back(this);
}

BeforeEachMessage::~BeforeEachMessage()
{
    auto &registered = beforeEachMessage();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

void showMessage(const QString &text)
{
    const std::vector<BeforeEachMessage *> &registered = beforeEachMessage();
    for (std::size_t i = 0; i < registered.size(); ++i)
        registered[i]->m_action();
    if (sink()) {
        sink()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("MX7730 Demo"), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

MessageSink setMessageSink(MessageSink replacement)
{
    MessageSink previous = std::move(sink());
    sink() = std::move(replacement);
    return previous;
}
