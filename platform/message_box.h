// Every message the program shows to the operator goes through here, so that tests can capture
// the texts instead of blocking in a modal box.
#pragma once

#include <QString>
#include <functional>
#include <vector>

// Shows `text` in a modal message box (or hands it to the installed sink).
void showMessage(const QString &text);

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

private:
    std::function<void()> m_action;
    friend void showMessage(const QString &text);
};
