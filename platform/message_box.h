// Every message the program shows to the operator goes through here, so that tests can capture
// the texts instead of blocking in a modal box.
#pragma once

#include <QString>
#include <functional>

// Shows `text` in a modal message box (or hands it to the installed sink).
void showMessage(const QString &text);

// Replaces the modal box; an empty function restores it. Returns the previous sink.
using MessageSink = std::function<void(const QString &)>;
MessageSink setMessageSink(MessageSink sink);
