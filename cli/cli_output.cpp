#include "cli_output.h"

#include <QJsonDocument>

#include <cstdio>

void printText(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printJson(const QJsonObject &document)
{
    printText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

void printError(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}
