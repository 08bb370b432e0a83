#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageSink &sink()
{
    static MessageSink installed;
    return installed;
}
}  // namespace

void showMessage(const QString &text)
{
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
