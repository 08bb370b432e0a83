/*
 * Reads the stored test runs for the results command and writes new ones for commands that test or
 * change a device. runResults opens the store and hands it to one action; sync opens two stores of
 * its own. The actions print JSON or text and turn a failed store call into a CommandError with
 * the store's message. On the writing side deviceRun fills in what is common to a run, the caller
 * adds its details, and storeTestRun keeps it on the bench and tries to send it on.
 */
#include "results_command.h"

#include "cli_output.h"
#include "exit_codes.h"

#include "files/whole_file.h"
#include "results/figure_statistics.h"
#include "results/results_export.h"
#include "results/results_location.h"
#include "results/results_store.h"
#include "results/results_sync.h"
#include "session/device_session.h"
#include "session/program_version.h"

#include "detector_names.h"
#include "text/json_vocabulary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>


namespace {

// An empty name means the database of this bench. A name that does not parse is the user's mistake
// and so gets the usage status, unlike a store that fails to open.
ResultsLocation locationOf(const QString &database)
{
    ResultsLocation location;
    QString error;
    if (!parseResultsLocation(database.isEmpty() ? benchDatabasePath() : database, location, error))
        throw CommandError{ExitUsageError, error};
    return location;
}

// The status tells a script what failed: a server that cannot be reached counts as a device error,
// a local database as a file error.
void open(ResultsStore &store, const ResultsLocation &location)
{
    if (!store.open(location))
        throw CommandError{location.isServer() ? ExitDeviceError : ExitFileError, store.error()};
}

// Filled by position, so the order here must follow the order of the fields in RunFilter; most of
// them are strings and a swap could compile unnoticed.
RunFilter filterOf(const ResultsArguments &results)
{
    return {results.serial, results.bench, results.kind, results.verdict, results.since, results.until};
}

// Gives JSON null for a value that is not known, so that a reader does not take a placeholder
// number for a measured one.
QJsonValue numberValue(double value, bool known = true)
{
    return known ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// The store keeps the detector by name; its code is the one of that name, 0 when none has it.
int detectorCodeOf(const QString &name)
{
    // Codes run from 1 to DetectorTypeCount inclusive, which leaves 0 free to mean that no
    // detector has this name.
    for (int code = 1; code <= DetectorTypeCount; ++code)
        if (detectorName(uint8_t(code)) == name)
            return code;
    return 0;
}

// A run's times in the shared shapes, and how long it took.
void putRunTimes(QJsonObject &object, const QString &startTime, const QString &endTime)
{
    // A time that does not parse gives an invalid QDateTime. The duration is then left out instead
    // of being computed from it; with both valid, 1500 ms become 1.5 s.
    const QDateTime start = QDateTime::fromString(startTime, Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(endTime, Qt::ISODateWithMs);
    json_vocabulary::putStartTime(object, start);
    json_vocabulary::putEndTime(object, end);
    if (start.isValid() && end.isValid())
        json_vocabulary::putDurationSeconds(object, double(start.msecsTo(end)) / 1000.0);
}

int list(ResultsStore &store, const CliArguments &arguments)
{
    std::vector<RunSummary> runs;
    // An empty result is no failure: JSON then holds an empty array, and the text is empty.
    if (!store.listRuns(filterOf(arguments.results), runs))
        throw CommandError{ExitFileError, store.error()};
    if (arguments.json) {
        QJsonArray array;
        for (const RunSummary &run : runs)
        {
            QJsonObject entry{{QStringLiteral("id"), run.id},
                              {QStringLiteral("kind"), run.kind},
                              {QStringLiteral("bench"), run.bench},
                              {QStringLiteral("operator"), run.operatorName},
                              {QStringLiteral("verdict"), run.verdict},
                              {QStringLiteral("programVersion"), run.programVersion}};
            json_vocabulary::putSerialNumber(entry, run.serialNumber);
            putRunTimes(entry, run.startTime, run.endTime);
            array.append(entry);
        }
        printJson({{QStringLiteral("runs"), array}});
        return ExitSuccess;
    }
    QString text;
    // All seven strings go into one arg call, which replaces the places in a single pass. Chained
    // calls would take a %1 inside a bench or operator name for a place of their own.
    for (const RunSummary &run : runs)
        text += QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                    .arg(run.startTime, run.id, run.kind, run.serialNumber, run.bench, run.operatorName, run.verdict);
    printText(text);
    return ExitSuccess;
}

int show(ResultsStore &store, const CliArguments &arguments)
{
    const std::optional<TestRun> run = store.run(arguments.results.runId);
    // No run for the id is treated as a wrong argument, hence the usage status.
    if (!run)
        throw CommandError{ExitUsageError, store.error()};
    if (arguments.json) {
        QJsonObject document = testRunJson(*run);
        // The document of the run is extended with the detector's name and code and the shared
        // time members, so these have the same shape as in the other commands' JSON.
        json_vocabulary::putDetector(document, run->detector, detectorCodeOf(run->detector));
        putRunTimes(document, run->startTime, run->endTime);
        printJson(document);
        return ExitSuccess;
    }
    QString text = QStringLiteral("%1 %2 of %3 (%4) on %5 by %6, %7 to %8: %9\n")
                       .arg(run->kind, run->id, run->serialNumber, run->detector, run->bench, run->operatorName, run->startTime,
                            run->endTime, run->verdict);
    for (const StoredCheck &check : run->checks) {
        // The negative width pads the id on the right to 18 characters, so the verdicts line up; a
        // longer id is not cut.
        text += QStringLiteral("%1 %2\n").arg(check.id, -18).arg(check.verdict);
        // A figure without a value prints as not measured. The limit follows in brackets when
        // there is both a bound and a limit. Values keep six significant digits, so 3.14159265
        // prints as 3.14159.
        for (const StoredFigure &figure : check.figures)
            text += QStringLiteral("    %1 %2 %3%4\n")
                        .arg(figure.name, figure.value ? QString::number(*figure.value, 'g', 6) : QStringLiteral("not measured"), figure.unit,
                             figure.bound.isEmpty() || !figure.limit
                                 ? QString()
                                 : QStringLiteral(" (%1 %2)").arg(figure.bound, QString::number(*figure.limit, 'g', 6)));
    }
    printText(text);
    return ExitSuccess;
}

int stats(ResultsStore &store, const CliArguments &arguments)
{
    const ResultsArguments &results = arguments.results;
    FigureGrouping grouping = FigureGrouping::None;
    // Any other text, or none, leaves the grouping at None.
    if (results.by == QLatin1String("bench"))
        grouping = FigureGrouping::Bench;
    else if (results.by == QLatin1String("detector"))
        grouping = FigureGrouping::Detector;
    else if (results.by == QLatin1String("day"))
        grouping = FigureGrouping::Day;
    std::vector<FigureSums> groups;
    if (!store.figureSums(results.check, results.figure, grouping, filterOf(results), groups))
        throw CommandError{ExitFileError, store.error()};
    QJsonArray array;
    QString text;
    for (const FigureSums &sums : groups) {
        const FigureStatistics statistics = statisticsOf(sums);
        // With nothing measured in the group, mean, deviation, minimum and maximum become null in
        // the JSON, because their numbers would mean nothing. The Cpk is optional by itself and is
        // null when it was not computed.
        const bool measured = statistics.measured > 0;
        array.append(QJsonObject{{QStringLiteral("group"), statistics.group},
                                 {QStringLiteral("count"), statistics.count},
                                 {QStringLiteral("mean"), numberValue(statistics.mean, measured)},
                                 {QStringLiteral("standardDeviation"), numberValue(statistics.standardDeviation, measured)},
                                 {QStringLiteral("minimum"), numberValue(statistics.minimum, measured)},
                                 {QStringLiteral("maximum"), numberValue(statistics.maximum, measured)},
                                 {QStringLiteral("cpk"), statistics.cpk ? QJsonValue(*statistics.cpk) : QJsonValue(QJsonValue::Null)},
                                 {QStringLiteral("yield"), statistics.yield}});
        // The yield is a fraction in the JSON and a percentage here: 0.985 prints as 98.5 %.
        text += QStringLiteral("%1count %2, mean %3, standard deviation %4, minimum %5, maximum %6, Cpk %7, yield %8 %\n")
                    .arg(statistics.group.isEmpty() ? QString() : statistics.group + QStringLiteral(": "))
                    .arg(statistics.count)
                    .arg(QString::number(statistics.mean, 'g', 6), QString::number(statistics.standardDeviation, 'g', 6),
                         QString::number(statistics.minimum, 'g', 6), QString::number(statistics.maximum, 'g', 6),
                         statistics.cpk ? QString::number(*statistics.cpk, 'f', 2) : QStringLiteral("-"),
                         QString::number(100 * statistics.yield, 'f', 1));
    }
    // Without a matching group the text names the figure and check that were asked for, while JSON
    // gives an empty array. Both count as success.
    if (arguments.json)
        printJson({{QStringLiteral("groups"), array}});
    else
        printText(text.isEmpty() ? QStringLiteral("No figure %1 of check %2\n").arg(results.figure, results.check) : text);
    return ExitSuccess;
}

// The list holds summaries, so each run is loaded in full by its id. All are held in memory, and a
// run that cannot be read throws before anything is written to the output.
int exportRuns(ResultsStore &store, const CliArguments &arguments)
{
    std::vector<RunSummary> summaries;
    if (!store.listRuns(filterOf(arguments.results), summaries))
        throw CommandError{ExitFileError, store.error()};
    std::vector<TestRun> runs;
    for (const RunSummary &summary : summaries) {
        std::optional<TestRun> run = store.run(summary.id);
        if (!run)
            throw CommandError{ExitFileError, store.error()};
        runs.push_back(std::move(*run));
    }
    // The call with the runs and a format is the overload that builds the content, not this
    // function again. The format must be a name exportFormatNamed knows, as its result is
    // dereferenced directly.
    const QString failure = writeWholeFile(arguments.output, exportRuns(runs, *exportFormatNamed(arguments.results.format)));
    if (!failure.isEmpty())
        throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(arguments.output, failure)};
    if (arguments.json)
        printJson({{QStringLiteral("file"), arguments.output}, {QStringLiteral("runs"), int(runs.size())}});
    else
        printText(QStringLiteral("%1 runs written to %2\n").arg(runs.size()).arg(arguments.output));
    return ExitSuccess;
}

// The source is the store at the default bench path and the target the one named in the options.
// That name has to be given, since locationOf turns an empty one into the bench path again.
int sync(const CliArguments &arguments)
{
    ResultsStore bench;
    open(bench, locationOf(QString()));
    ResultsStore server;
    open(server, locationOf(arguments.store.database));
    const SyncOutcome outcome = syncRuns(bench, server);
    // The counts are printed before the error is thrown, so the user learns how many runs got
    // through even when the rest did not.
    if (arguments.json)
        printJson({{QStringLiteral("sent"), outcome.sent}, {QStringLiteral("pending"), outcome.pending}});
    else
        printText(QStringLiteral("%1 runs sent, %2 pending\n").arg(outcome.sent).arg(outcome.pending));
    if (!outcome.ok())
        throw CommandError{ExitDeviceError, outcome.error};
    return ExitSuccess;
}

}  // namespace

int runResults(const CliArguments &arguments)
{
    const QString &action = arguments.results.action;
    // Handled before the store is opened below, because sync opens the bench and the server
    // itself.
    if (action == QLatin1String("sync"))
        return sync(arguments);
    ResultsStore store;
    open(store, locationOf(arguments.store.database));
    if (action == QLatin1String("list"))
        return list(store, arguments);
    if (action == QLatin1String("show"))
        return show(store, arguments);
    if (action == QLatin1String("stats"))
        return stats(store, arguments);
    // Whatever is not sync, list, show or stats ends up here, so a new action needs its test above
    // this line.
    return exportRuns(store, arguments);
}

// Options replace the default bench and operator when they are not empty. The program version
// cannot be overridden.
RunContext runContextOf(const StoreArguments &store)
{
    RunContext context = defaultRunContext();
    if (!store.bench.isEmpty())
        context.bench = store.bench;
    if (!store.operatorName.isEmpty())
        context.operatorName = store.operatorName;
    context.programVersion = programVersion();
    return context;
}

void storeTestRun(const TestRun &run, const StoreArguments &store)
{
    // There are two ways to fall short. An error means the run was not stored and throws; a
    // pending message means it is kept on the bench but not yet sent, which is printed and lets
    // the command succeed.
    const StoreOutcome outcome = storeAndSend(run, store.database);
    if (!outcome.ok())
        throw CommandError{ExitFileError, outcome.error};
    if (!outcome.pending.isEmpty())
        printError(QStringLiteral("%1: the run is kept on the bench and sent with 'results sync': %2")
                       .arg(QCoreApplication::applicationName(), outcome.pending));
}

// UTC with milliseconds in ISO form, the form putRunTimes parses. Start times handed to deviceRun
// should come from here, so that start and end can be compared.
QString utcNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Builds the record of a run that has just ended: the end time is taken inside, so call it after
// the work, with the start time noted before it. The verdict begins as pass, and a caller with
// another result has to set it.
TestRun deviceRun(const QString &kind, const QString &serial, const DeviceSession &session, const QString &startTime,
                  const StoreArguments &store)
{
    const RunContext context = runContextOf(store);
    const DeviceInformation &information = session.deviceInformation();
    TestRun run;
    run.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.kind = kind;
    run.serialNumber = serial;
    // The sensor type means something once the device parameters have been read; until then the
    // name stays empty.
    run.detector = information.parametersRead ? detectorName(information.sensorType) : QString();
    run.pixels = session.device().PixelCount;
    run.fpgaVersion = information.fpgaVersion;
    run.firmwareVersion = information.firmwareVersion;
    run.libraryVersion = information.libraryVersion;
    run.programVersion = context.programVersion;
    run.bench = context.bench;
    run.operatorName = context.operatorName;
    run.startTime = startTime;
    run.endTime = utcNow();
    run.verdict = QStringLiteral("pass");
    return run;
}

// Stores a change to the device's record as a run of its own kind. In each comparison first is the
// value before the write and second the one after it.
void storeRecordWrite(const QString &serial, const DeviceSession &session, const QString &startTime,
                      const std::vector<FieldComparison> &changes, const QString &backupPath, const StoreArguments &store)
{
    TestRun run = deviceRun(QStringLiteral("record-write"), serial, session, startTime, store);
    QJsonArray changed;
    for (const FieldComparison &change : changes)
        changed.append(QJsonObject{{QStringLiteral("path"), change.path},
                                   {QStringLiteral("before"), change.first},
                                   {QStringLiteral("after"), change.second}});
    run.details = {{QStringLiteral("changed"), changed}, {QStringLiteral("backup"), backupPath}};
    // The backup is listed with its SHA-256, computed now, so the file must already be complete.
    // Without a path there is no file entry, though the details still carry the empty path.
    if (!backupPath.isEmpty())
        run.files.push_back({backupPath, fileSha256(backupPath)});
    storeTestRun(run, store);
}
