#include "cli_output.h"

#include "exit_codes.h"
#include "interrupt_signal.h"
#include "text/shown_text.h"

#include <QJsonDocument>

#include <cstdio>

void printText(const QString &text)
{
    // Lines and columns are the program's; any other control character came from a device or a file.
    std::fputs(escapedControls(text, LineBreaks::Kept).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printJson(const QJsonObject &document)
{
    printText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

void printError(const QString &line)
{
    std::fputs((escapedControls(line) + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

bool askYesOrNo(const QString &question, const QString &interrupted)
{
    std::fputs((question + QStringLiteral(" [y/N] ")).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char line[256];
    if (!InterruptSignal::readLine(line, sizeof line)) {
        if (InterruptSignal::raised())
            throw CommandError{ExitInterrupted, interrupted};
        return false;
    }
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}
