// Support for tests that drive windows by their controls: the application object, captured
// message boxes, and lookup of controls by object name.
#pragma once

#include "message_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

// Collects every text shown through showMessage while alive, instead of a modal box.
class MessageCapture {
public:
    MessageCapture()
    {
        m_previous = setMessageSink([this](const QString &text) { texts << text; });
        m_previousDetails = setMessageDetailSink(
            [this](const QString &, const QString &informative) { informativeTexts << informative; });
    }
    ~MessageCapture()
    {
        setMessageDetailSink(std::move(m_previousDetails));
        setMessageSink(std::move(m_previous));
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList texts;
    QStringList informativeTexts;   // one per text, empty for a plain message

private:
    MessageSink m_previous;
    MessageDetailSink m_previousDetails;
};

// The control named `name` inside `window`; fails the test when there is none.
template <class Control>
Control *control(QObject *window, const char *name)
{
    auto *found = window->findChild<Control *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no control named " << name;
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return found;
}

// Delivers the events posted so far (device messages included).
inline void processPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Whether `edit` shows the whole of its text at once: with the cursor at the end, the text has not
// been scrolled to the left (the field scrolls when painted, so it is painted here).
inline bool showsWholeText(QLineEdit *edit)
{
    edit->setCursorPosition(0);
    edit->grab();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(int(edit->text().size()));
    edit->grab();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(0);
    edit->grab();
    // One pixel for the rounding of a fractional advance.
    return end - start + 1 >= edit->fontMetrics().horizontalAdvance(edit->text());
}
