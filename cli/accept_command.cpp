/*
 * Runs one device's acceptance test from the command line and turns its outcome into files, text
 * or JSON, and an exit status. Options, limits and the report folder are settled first, and a
 * failure there throws CommandError before the runner exists. While the runner works, its signals
 * drive the progress line and the printed checks, and an interrupt stops it. The report files are
 * then written even for a stopped run, but only a run that was not stopped goes into the results
 * store.
 */
#include "accept_command.h"

#include "acceptance_files.h"
#include "acceptance/acceptance_runner.h"
#include "acceptance/check_verdict.h"
#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "progress_line.h"
#include "results_command.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

QString figureText(const Figure &figure)
{
    // NaN stands for a figure without a measurement and must not be printed as a number.
    const QString value = std::isnan(figure.value) ? QStringLiteral("not measured") : QString::number(figure.value, 'g', 4);
    // The limit is shown only for a judged figure; trimmed() drops the blank that an empty unit
    // would leave at the end.
    if (!figure.judged())
        return QStringLiteral("%1 %2 %3").arg(figure.name, value, figure.unit).trimmed();
    return QStringLiteral("%1 %2 %3 (%4 %5)")
        .arg(figure.name, value, figure.unit,
             figure.bound == Figure::Bound::AtMost ? QStringLiteral("at most") : QStringLiteral("at least"),
             QString::number(figure.limit, 'g', 4));
}

// The operator's answer is a line on standard input; its end (Ctrl+D) ends the test.
bool askOnTerminal(const QString &instruction)
{
    // The instruction may name a button, so it is changed to the key that answers here. It goes to
    // standard error, which keeps it out of the text or JSON on standard output.
    QString text = instruction;
    text.replace(QStringLiteral("press OK"), QStringLiteral("press Enter"));
    std::fputs((text + QLatin1Char(' ')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    char line[256];
    return InterruptSignal::readLine(line, sizeof line);
}

}  // namespace

int runAccept(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const AcceptArguments &options = arguments.accept;
    AcceptanceOptions acceptance;
    acceptance.serialNumber = arguments.serial;
    acceptance.reportFolder = options.reportFolder;
    if (options.shutterOutput)
        acceptance.shutterOutput = uint8_t(*options.shutterOutput);
    else
        acceptance.shutterOutput.reset();
    // Without a shutter output the prompt reads its answers from standard input, so a pipe or file
    // there is refused before anything is measured.
    if (!options.shutterOutput && !onTerminal(stdin))
        throw CommandError{ExitUsageError, QStringLiteral("--shutter-output none asks the operator to cover and uncover "
                                                          "the entrance, which needs a terminal on standard input")};
    QString error;
    if (!loadLimits(options.limitsFile, acceptance.limits, error))
        throw CommandError{ExitFileError, error};
    const RunContext context = runContextOf(arguments.store);
    acceptance.programVersion = context.programVersion;
    acceptance.bench = context.bench;
    acceptance.operatorName = context.operatorName;
    // An earlier report is never overwritten: the run gets a folder of its own inside it.
    QString folderError;
    acceptance.reportFolder = freshReportFolder(options.reportFolder, arguments.serial, QDateTime::currentDateTime(), folderError);
    if (acceptance.reportFolder.isEmpty())
        throw CommandError{ExitFileError, folderError};
    if (acceptance.reportFolder != options.reportFolder)
        printError(QStringLiteral("%1 holds an earlier report: this run's goes to %2").arg(options.reportFolder, acceptance.reportFolder));

    // The check under way, on the terminal's standard error: erased when it ends, so that
    // nothing of it is left whether standard output goes to the terminal or elsewhere.
    const bool terminal = onTerminal(stderr);
    // The progress text is 22 characters for an id of up to 18 (padded to 18, a blank and three
    // dots), so 24 blanks cover it; the last carriage return puts the cursor back at the start.
    const auto eraseCheckLine = [terminal] {
        if (terminal) {
            std::fprintf(stderr, "\r%-24s\r", "");
            std::fflush(stderr);
        }
    };
    AcceptanceRunner runner(session);
    runner.setOperatorPrompt(askOnTerminal);
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &runner, [&runner] { runner.stop(); });
    if (terminal) {
        QObject::connect(&runner, &AcceptanceRunner::checkStarted, &runner, [](const QString &id) {
            std::fprintf(stderr, "%-18s ...\r", id.toUtf8().constData());
            std::fflush(stderr);
        });
        // Connected before the printing slot below, since Qt calls slots in the order they were
        // connected: the progress line is gone before the check's lines are printed.
        QObject::connect(&runner, &AcceptanceRunner::checkFinished, &runner, eraseCheckLine);
    }
    if (!arguments.json) {
        QObject::connect(&runner, &AcceptanceRunner::checkFinished, &runner, [](const CheckResult &check) {
            QString line = QStringLiteral("%1 %2").arg(check.id, -18).arg(verdictText(check));
            for (const Figure &figure : check.figures)
                line += QStringLiteral("\n    ") + figureText(figure) + (figure.failed() ? QStringLiteral("  <- FAIL") : QString());
            if (!check.note.isEmpty())
                line += QStringLiteral("\n    ") + check.note;
            printText(line + QLatin1Char('\n'));
        });
    }
    const AcceptanceReport report = runner.run(acceptance);
    // A run that ends in the middle of a check may leave its progress line behind, so it is erased
    // once more.
    eraseCheckLine();

    const AcceptanceFiles files = writeAcceptanceFiles(report, acceptance.reportFolder);
    if (!files.ok())
        throw CommandError{ExitFileError, files.error};
    // Frames the disk would not take are no result of the device: the report says what was
    // measured, the command fails as a file error.
    if (!report.fileError.isEmpty())
        throw CommandError{ExitFileError, report.fileError};
    // A run the operator stopped is no result of the device.
    if (!report.stopped) {
        // The stored run carries the absolute path and SHA-256 of both report files, so they must
        // be on disk by now.
        std::vector<StoredFile> written;
        for (const QString &path : {files.jsonPath, files.pdfPath})
            written.push_back({QFileInfo(path).absoluteFilePath(), fileSha256(path)});
        storeTestRun(testRunFromReport(reportJson(report), context, written), arguments.store);
    }

    if (arguments.json)
        printJson(reportJson(report));
    else
        printText(QStringLiteral("%1: %2 in %3 s, report %4 and acceptance.pdf\n")
                      .arg(report.serialNumber, verdictText(verdictOf(report)))
                      .arg(report.durationSeconds, 0, 'f', 1)
                      .arg(files.jsonPath));
    // Tested before the verdict: a stopped run gets the interrupt status whatever its checks had
    // shown.
    if (report.stopped)
        return ExitInterrupted;
    switch (verdictOf(report)) {
    case RunVerdict::Pass:
        return ExitSuccess;
    case RunVerdict::Fail:
        return ExitDeviceError;
    case RunVerdict::Incomplete:
        break;
    }
    return ExitIncomplete;
}
