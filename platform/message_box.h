// Every message the program shows to the operator goes through here, so that tests can capture
// the texts instead of blocking in a modal box.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QMessageBox;
class QWidget;

// Shows `text` in a modal message box (or hands it to the installed sink).
void showMessage(const QString &text);

// Shows `text` for a code the library returned: the text as given, the code's meaning from the
// library's list as the box's informative text, and a warning icon.
void showLibraryError(const QString &text, int32_t code);

// The box showMessage and showLibraryError open: a warning when there is an informative text,
// and never narrower than its title.
QMessageBox *createMessageBox(const QString &text, const QString &informative, QWidget *parent);

// Replaces the modal box; an empty function restores it. Returns the previous sink.
using MessageSink = std::function<void(const QString &)>;
MessageSink setMessageSink(MessageSink sink);

// Runs `action` before each message is shown, box or sink, for as long as it lives: a window that
// draws its values at the screen's pace brings them up to date, so that the operator reads a box
// beside the values it concerns.
class BeforeEachMessage {
public:
    explicit BeforeEachMessage(std::function<void()> action);
    ~BeforeEachMessage();
    BeforeEachMessage(const BeforeEachMessage &) = delete;
    BeforeEachMessage &operator=(const BeforeEachMessage &) = delete;
    void run() const { m_action(); }

private:
    std::function<void()> m_action;
};

// With a sink installed, also receives each text with its informative text (empty for a plain
// message). Returns the previous one.
using MessageDetailSink = std::function<void(const QString &text, const QString &informative)>;
MessageDetailSink setMessageDetailSink(MessageDetailSink sink);
