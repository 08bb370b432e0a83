#include "cli_output.h"

#include "exit_codes.h"
#include "interrupt_signal.h"
#include "session/program_version.h"
#include "text/shown_text.h"

#include <QJsonDocument>

#include <cstdio>
#include <mutex>

namespace {

thread_local DeviceOutput *keptOutput = nullptr;
// Lines of several devices' threads go out whole.
std::mutex errorLines;

} // namespace

void keepOutputIn(DeviceOutput *output)
{
    keptOutput = output;
}

bool outputKept()
{
    return keptOutput != nullptr;
}

void printText(const QString &text)
{
    if (keptOutput) {
        keptOutput->text += text;
        return;
    }
    // Lines and columns are the program's; any other control character came from a device or a file.
    std::fputs(escapedControls(text, LineBreaks::Kept).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void printJson(const QJsonObject &document)
{
    if (keptOutput) {
        keptOutput->json = document;
        return;
    }
    printText(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
}

void printError(const QString &line)
{
    QString text = line;
    if (keptOutput) {
        // "mx7730-cli: SERIAL: what happened", or "SERIAL: line" for a line of another shape.
        const QString program = CommandLineProgramName + QStringLiteral(": ");
        const qsizetype at = text.startsWith(program) ? program.size() : 0;
        text.insert(at, keptOutput->serial + QStringLiteral(": "));
    }
    const std::lock_guard<std::mutex> lock(errorLines);
    std::fputs((escapedControls(text) + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

bool askYesOrNo(const QString &question, const QString &interrupted)
{
    if (keptOutput)
        return false;   // several devices at once: nobody to answer, as without a terminal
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
