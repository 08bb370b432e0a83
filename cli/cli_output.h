// What the commands print: text lines on standard output, or one JSON document.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

void printText(const QString &text);
void printJson(const QJsonObject &document);
// One line on standard error.
void printError(const QString &line);
// Asks `question` on standard error, "[y/N]" after it, and reads the answer from the terminal:
// "y" or "yes" is yes, anything else or no answer is no. Ctrl+C at the question throws
// CommandError{ExitInterrupted, interrupted}.
bool askYesOrNo(const QString &question, const QString &interrupted);

// What one device's command prints while it runs beside others' (a command on several devices):
// its text and JSON are kept here, to be printed in the devices' order once all have ended; its
// lines on standard error go out at once, marked with its serial number. No terminal is asked
// anything and no progress line is drawn meanwhile.
struct DeviceOutput {
    QString serial;
    QString text;
    std::optional<QJsonObject> json;
};
// Where the calling thread's output goes from now on; nullptr: the terminal again.
void keepOutputIn(DeviceOutput *output);
// Whether the calling thread's output is kept (keepOutputIn).
bool outputKept();
