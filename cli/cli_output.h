// What the commands print: text lines on standard output, or one JSON document.
#pragma once

#include <QJsonObject>
#include <QString>

void printText(const QString &text);
void printJson(const QJsonObject &document);
// One line on standard error.
void printError(const QString &line);
// Asks `question` on standard error, "[y/N]" after it, and reads the answer from the terminal:
// "y" or "yes" is yes, anything else or no answer is no. Ctrl+C at the question throws
// CommandError{ExitInterrupted, interrupted}.
bool askYesOrNo(const QString &question, const QString &interrupted);
