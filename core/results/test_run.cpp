/*
 * Turns an acceptance report's JSON into a TestRun and a TestRun back into JSON, and supplies the
 * time conversion, defaults, hashes and validity check that go with them. Reading is lenient: a
 * missing or mistyped field becomes an empty text, a zero or no value. testRunProblem is the
 * strict step, and testRunFromReport does not call it, so a converted run can still be one that it
 * turns down.
 */
#include "results/test_run.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// A JSON null, a missing key and a number written as text all give no value instead of 0, so an
// unmeasured figure cannot pass for a measured zero.
std::optional<double> numberOf(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// The counterpart of numberOf: no value is written as null, so the key stays in the output and
// reads back as no value.
QJsonValue numberValue(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

}  // namespace

// Built once on the first call, so the returned reference stays valid. testRunProblem's message
// spells the kinds out again and has to change with this list.
const QStringList &testRunKinds()
{
    static const QStringList kinds{QStringLiteral("acceptance"), QStringLiteral("calibration"), QStringLiteral("record-write")};
    return kinds;
}

// Reports only the first problem found, in the order id, kind, verdict, serial number, times.
// Checks and figures are not examined.
QString testRunProblem(const TestRun &run)
{
    if (QUuid::fromString(run.id).isNull())
        return QStringLiteral("the run's id '%1' is not a UUID").arg(run.id);
    if (!testRunKinds().contains(run.kind))
        return QStringLiteral("'%1' is not a kind of run (acceptance, calibration, record-write)").arg(run.kind);
    if (run.verdict != QLatin1String("pass") && run.verdict != QLatin1String("fail") && run.verdict != QLatin1String("incomplete"))
        return QStringLiteral("the run's verdict '%1' is not pass, fail or incomplete").arg(run.verdict);
    if (run.serialNumber.isEmpty())
        return QStringLiteral("the run has no serial number");
    // utcTime gives an empty text for anything it cannot parse, so it serves as the validity test
    // here; the converted times are dropped.
    if (utcTime(run.startTime).isEmpty() || utcTime(run.endTime).isEmpty())
        return QStringLiteral("the run's start or end time is not an ISO 8601 time");
    return {};
}

// A time with an offset is converted: 10:00:00+02:00 becomes 08:00:00.000Z. One without an offset
// is taken as local time, so its result depends on the machine's time zone. A time already in this
// form comes out unchanged.
QString utcTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // To the millisecond, so that runs of one second keep their order.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

RunContext defaultRunContext()
{
    RunContext context;
    context.bench = QSysInfo::machineHostName();
    // LOGNAME is used only when USER is not set at all; a USER that is set but empty gives an
    // empty name.
    context.operatorName = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    return context;
}

TestRun testRunFromReport(const QJsonObject &report, const RunContext &context, const std::vector<StoredFile> &files)
{
    TestRun run;
    // A report without a run id gets a new one at each conversion, so converting it twice gives
    // two runs that the store cannot recognise as the same.
    run.id = text(report, "runId");
    if (run.id.isEmpty())
        run.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.kind = QStringLiteral("acceptance");
    const QJsonObject device = report.value(QStringLiteral("device")).toObject();
    run.serialNumber = text(device, "serialNumber");
    const QJsonValue detector = device.value(QStringLiteral("detector"));
    // The detector may be an object with a name or a plain text; both end up as the name.
    run.detector = detector.isObject() ? detector[QLatin1String("name")].toString() : detector.toString();
    run.pixels = device.value(QStringLiteral("pixels")).toInt();
    run.fpgaVersion = text(device, "fpgaVersion");
    run.firmwareVersion = text(device, "firmwareVersion");
    run.libraryVersion = text(device, "libraryVersion");
    run.programVersion = text(report, "programVersion");
    if (run.programVersion.isEmpty())
        run.programVersion = context.programVersion;
    run.bench = text(report, "bench");
    if (run.bench.isEmpty())
        run.bench = context.bench;
    run.operatorName = text(report, "operator");
    if (run.operatorName.isEmpty())
        run.operatorName = context.operatorName;
    // The limits come in two shapes as well: an object holding name and sha256, or a plain name
    // with the hash beside it in the report as limitsSha256.
    const QJsonValue limits = report.value(QStringLiteral("limits"));
    if (limits.isObject()) {
        run.limitsName = text(limits.toObject(), "name");
        run.limitsSha256 = text(limits.toObject(), "sha256");
    } else {
        run.limitsName = limits.toString();
        run.limitsSha256 = text(report, "limitsSha256");
    }
    // A time that does not parse becomes empty here without an error, which testRunProblem then
    // reports.
    run.startTime = utcTime(text(report, "startTime"));
    run.endTime = utcTime(text(report, "endTime"));
    run.verdict = text(report, "verdict");
    for (const QJsonValue &entry : report.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject object = entry.toObject();
        StoredCheck check{text(object, "id"), text(object, "verdict"), text(object, "note"), {}};
        for (const QJsonValue &item : object.value(QStringLiteral("figures")).toArray()) {
            const QJsonObject figure = item.toObject();
            check.figures.push_back({text(figure, "name"), numberOf(figure.value(QStringLiteral("value"))), text(figure, "unit"),
                                     text(figure, "bound"), numberOf(figure.value(QStringLiteral("limit"))),
                                     text(figure, "verdict")});
        }
        run.checks.push_back(check);
    }
    run.files = files;
    return run;
}

QJsonObject testRunJson(const TestRun &run)
{
    QJsonArray checks;
    for (const StoredCheck &check : run.checks) {
        QJsonArray figures;
        for (const StoredFigure &figure : check.figures) {
            QJsonObject item{{QStringLiteral("name"), figure.name},
                             {QStringLiteral("value"), numberValue(figure.value)},
                             {QStringLiteral("limit"), numberValue(figure.limit)},
                             {QStringLiteral("unit"), figure.unit},
                             {QStringLiteral("verdict"), figure.verdict}};
            if (!figure.bound.isEmpty())
                item.insert(QStringLiteral("bound"), figure.bound);
            figures.append(item);
        }
        // A check's value, limit and unit are its failing figure's (the furthest past its limit),
        // else its first figure's, as in the report.
        const auto excess = [](const StoredFigure &figure) {
            const double past = figure.bound == QLatin1String("at least") ? *figure.limit - *figure.value : *figure.value - *figure.limit;
            return past / std::max(std::abs(*figure.limit), 1e-12);
        };
        // Both pointers refer into this check's figures and are used only within this pass of the
        // loop. A check without figures leaves the headline null, which gives null numbers and an
        // empty unit below.
        const StoredFigure *headline = check.figures.empty() ? nullptr : &check.figures.front();
        const StoredFigure *worst = nullptr;
        // The tests for value and limit come before excess, which dereferences both. A failed
        // figure that lacks either is passed over, and on a tie the earlier figure stays.
        for (const StoredFigure &figure : check.figures)
            if (figure.verdict == QLatin1String("fail") && figure.value && figure.limit && (!worst || excess(figure) > excess(*worst)))
                worst = &figure;
        if (worst)
            headline = worst;
        QJsonObject entry{{QStringLiteral("id"), check.id},
                          {QStringLiteral("verdict"), check.verdict},
                          {QStringLiteral("value"), headline ? numberValue(headline->value) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("limit"), headline ? numberValue(headline->limit) : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("unit"), headline ? headline->unit : QString()},
                          {QStringLiteral("figures"), figures}};
        if (!check.note.isEmpty())
            entry.insert(QStringLiteral("note"), check.note);
        checks.append(entry);
    }
    QJsonArray files;
    for (const StoredFile &file : run.files)
        files.append(QJsonObject{{QStringLiteral("name"), file.name}, {QStringLiteral("sha256"), file.sha256}});
    QJsonObject document{{QStringLiteral("id"), run.id},
                         {QStringLiteral("kind"), run.kind},
                         {QStringLiteral("serialNumber"), run.serialNumber},
                         {QStringLiteral("detector"), run.detector},
                         {QStringLiteral("pixels"), run.pixels},
                         {QStringLiteral("fpgaVersion"), run.fpgaVersion},
                         {QStringLiteral("firmwareVersion"), run.firmwareVersion},
                         {QStringLiteral("libraryVersion"), run.libraryVersion},
                         {QStringLiteral("programVersion"), run.programVersion},
                         {QStringLiteral("bench"), run.bench},
                         {QStringLiteral("operator"), run.operatorName},
                         {QStringLiteral("limits"), run.limitsName},
                         {QStringLiteral("limitsSha256"), run.limitsSha256},
                         {QStringLiteral("startTime"), run.startTime},
                         {QStringLiteral("endTime"), run.endTime},
                         {QStringLiteral("verdict"), run.verdict},
                         {QStringLiteral("checks"), checks},
                         {QStringLiteral("files"), files}};
    // Details are left out when empty, as a check's note and a figure's bound are, while a missing
    // value or limit is still written as null.
    if (!run.details.isEmpty())
        document.insert(QStringLiteral("details"), run.details);
    return document;
}

// An empty file still has a 64-digit hash, so an empty result can only mean that opening or
// reading failed. The hash reads from the open file itself, so the contents need not be loaded
// whole first.
QString fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}
