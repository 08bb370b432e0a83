// What the commands print: text lines on standard output, or one JSON document.
#pragma once

#include <QJsonObject>
#include <QString>

void printText(const QString &text);
void printJson(const QJsonObject &document);
// One line on standard error.
void printError(const QString &line);
