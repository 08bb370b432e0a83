#include "accept_command.h"

#include "acceptance_pdf.h"
#include "acceptance_runner.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

QString figureText(const Figure &figure)
{
    const QString value = std::isnan(figure.value) ? QStringLiteral("not measured") : QString::number(figure.value, 'g', 4);
    if (!figure.judged())
        return QStringLiteral("%1 %2 %3").arg(figure.name, value, figure.unit).trimmed();
    return QStringLiteral("%1 %2 %3 (%4 %5)")
        .arg(figure.name, value, figure.unit,
             figure.bound == Figure::Bound::AtMost ? QStringLiteral("at most") : QStringLiteral("at least"),
             QString::number(figure.limit, 'g', 4));
}

}  // namespace

int runAccept(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const AcceptArguments &options = arguments.accept;
    AcceptanceOptions acceptance;
    acceptance.serialNumber = arguments.serial;
    acceptance.reportFolder = options.reportFolder;
    acceptance.shutterOutput = uint8_t(options.shutterOutput);
    QString error;
    if (!loadLimits(options.limitsFile, acceptance.limits, error))
        throw CommandError{ExitFileError, error};
    if (!QDir().mkpath(options.reportFolder))
        throw CommandError{ExitFileError, QStringLiteral("Cannot make the folder %1").arg(options.reportFolder)};

    const bool terminal = ::isatty(::fileno(stderr)) == 1;
    AcceptanceRunner runner(session);
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &runner, [&runner] { runner.stop(); });
    if (terminal) {
        QObject::connect(&runner, &AcceptanceRunner::checkStarted, &runner, [](const QString &id) {
            std::fprintf(stderr, "%-18s ...\r", id.toUtf8().constData());
            std::fflush(stderr);
        });
    }
    if (!arguments.json) {
        QObject::connect(&runner, &AcceptanceRunner::checkFinished, &runner, [](const CheckResult &check) {
            QString line = QStringLiteral("%1 %2").arg(check.id, -18).arg(check.pass() ? QStringLiteral("pass") : QStringLiteral("FAIL"));
            for (const Figure &figure : check.figures)
                line += QStringLiteral("\n    ") + figureText(figure);
            if (!check.note.isEmpty())
                line += QStringLiteral("\n    ") + check.note;
            printText(line + QLatin1Char('\n'));
        });
    }
    const AcceptanceReport report = runner.run(acceptance);

    const QJsonObject document = reportJson(report);
    const QString path = QDir(options.reportFolder).filePath(QStringLiteral("acceptance.json"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(document).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString())};

    const QString pdfPath = QDir(options.reportFolder).filePath(QStringLiteral("acceptance.pdf"));
    if (!writeAcceptancePdf(report, pdfPath, error))
        throw CommandError{ExitFileError, error};

    if (arguments.json)
        printJson(document);
    else
        printText(QStringLiteral("%1: %2 in %3 s, report %4 and acceptance.pdf\n")
                      .arg(report.serialNumber, report.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL"))
                      .arg(report.durationSeconds, 0, 'f', 1)
                      .arg(path));
    if (report.stopped)
        return ExitInterrupted;
    return report.pass() ? ExitSuccess : ExitDeviceError;
}
