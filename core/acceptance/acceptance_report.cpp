/*
 * Turns an acceptance report into JSON and back. The verdicts are worked out while writing and are
 * not read again, so a report that was loaded gets its verdict afresh from its contents. A number
 * that is not finite travels as null and returns as NaN, which keeps "no value" apart from 0. The
 * two directions share their keys only by spelling, so a key renamed in one has to be renamed in
 * the other, and the reader also accepts older forms of some entries.
 */
#include "acceptance/acceptance_report.h"

#include "text/json_vocabulary.h"

#include "acceptance/check_verdict.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace {

// JSON has no NaN or infinity, so both become null. Reading turns null into NaN, which means an
// infinity does not survive the round trip as such.
QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}


}  // namespace

// Any verdict other than Pass gives false, so a caller that must tell the other outcomes apart has
// to ask verdictOf itself.
bool AcceptanceReport::pass() const
{
    return verdictOf(*this) == RunVerdict::Pass;
}

// Does not fail: a missing key or one of the wrong type yields an empty string, 0, false or NaN,
// and an empty document yields a report without checks. Whether the document is a report at all is
// for the caller to establish.
AcceptanceReport reportFromJson(const QJsonObject &document)
{
    const auto numberOf = [](const QJsonValue &value) { return value.isDouble() ? value.toDouble() : std::nan(""); };
    AcceptanceReport report;
    const QJsonObject device = document.value(QStringLiteral("device")).toObject();
    report.serialNumber = device.value(QStringLiteral("serialNumber")).toString();
    // {"name", "code"}; a report written before that has the name and "detectorCode".
    const QJsonValue detector = device.value(QStringLiteral("detector"));
    // The form is told by the type of "detector", not by a version: an object carries its own
    // code, a plain string means the code lies beside it in the device object. With neither, the
    // name is empty and the code 0.
    report.detectorName = detector.isObject() ? detector[QLatin1String("name")].toString() : detector.toString();
    report.detectorCode = uint8_t(detector.isObject() ? detector[QLatin1String("code")].toInt()
                                                      : device.value(QStringLiteral("detectorCode")).toInt());
    report.pixels = uint16_t(device.value(QStringLiteral("pixels")).toInt());
    report.fpgaVersion = device.value(QStringLiteral("fpgaVersion")).toString();
    report.firmwareVersion = device.value(QStringLiteral("firmwareVersion")).toString();
    report.libraryVersion = device.value(QStringLiteral("libraryVersion")).toString();
    report.runId = document.value(QStringLiteral("runId")).toString();
    report.programVersion = document.value(QStringLiteral("programVersion")).toString();
    report.bench = document.value(QStringLiteral("bench")).toString();
    report.operatorName = document.value(QStringLiteral("operator")).toString();
    report.recordSha256 = device.value(QStringLiteral("recordSha256")).toString();
    const QJsonValue limits = document.value(QStringLiteral("limits"));
    // In the older form the whole entry is the name, so checksum and version keep their initial
    // values.
    if (limits.isObject()) {
        report.limitsName = limits.toObject().value(QStringLiteral("name")).toString();
        report.limitsSha256 = limits.toObject().value(QStringLiteral("sha256")).toString();
        report.limitsVersion = limits.toObject().value(QStringLiteral("version")).toString();
    } else {
        report.limitsName = limits.toString();   // a report written before the limits had a checksum
    }
    // "recordingFiles" lists the files with their checksums, while "recordings", read further
    // down, is the folder as a plain string. The two keys are easily confused.
    for (const QJsonValue &entry : document.value(QStringLiteral("recordingFiles")).toArray())
        report.recordings.push_back({entry.toObject().value(QStringLiteral("name")).toString(),
                                     entry.toObject().value(QStringLiteral("sha256")).toString()});
    // The times stay as the text found in the document; reportJson parses them again if the report
    // is written once more.
    report.startTime = document.value(QStringLiteral("startTime")).toString();
    report.endTime = document.value(QStringLiteral("endTime")).toString();
    report.durationSeconds = numberOf(document.value(QStringLiteral("durationSeconds")));
    report.recordingsFolder = document.value(QStringLiteral("recordings")).toString();
    report.stopped = document.value(QStringLiteral("stopped")).toBool();
    report.fileError = document.value(QStringLiteral("fileError")).toString();
    for (const QJsonValue &entry : document.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject object = entry.toObject();
        // The check's "verdict", "figure", "value", "limit" and "unit" are not read: they repeat
        // what verdictOf and headline() give from the check itself.
        CheckResult check;
        check.id = object.value(QStringLiteral("id")).toString();
        check.note = object.value(QStringLiteral("note")).toString();
        for (const QJsonValue &item : object.value(QStringLiteral("figures")).toArray()) {
            const QJsonObject figure = item.toObject();
            // The braces fill Figure by position, so this order has to follow its declaration. A
            // missing "bound", which is how a figure that is not judged is written, comes back as
            // AtMost, as does any word other than "at least".
            check.figures.push_back({figure.value(QStringLiteral("name")).toString(), numberOf(figure.value(QStringLiteral("value"))),
                                     numberOf(figure.value(QStringLiteral("limit"))), figure.value(QStringLiteral("unit")).toString(),
                                     figure.value(QStringLiteral("bound")).toString() == QLatin1String("at least")
                                         ? Figure::Bound::AtLeast
                                         : Figure::Bound::AtMost});
        }
        report.checks.push_back(check);
    }
    const QJsonObject lines = document.value(QStringLiteral("lines")).toObject();
    for (const QJsonValue &entry : lines.value(QStringLiteral("used")).toArray()) {
        const QJsonObject line = entry.toObject();
        // Filled by position as well. The written "residual" is skipped, since LineMatch provides
        // it through residualNm().
        report.plots.lines.push_back({numberOf(line.value(QStringLiteral("tabulated"))), numberOf(line.value(QStringLiteral("found"))),
                                      numberOf(line.value(QStringLiteral("fwhm"))), numberOf(line.value(QStringLiteral("height"))),
                                      numberOf(line.value(QStringLiteral("noise")))});
    }
    for (const QJsonValue &entry : lines.value(QStringLiteral("passedOver")).toArray()) {
        const QJsonObject line = entry.toObject();
        report.plots.passedOver.push_back({numberOf(line.value(QStringLiteral("tabulated"))), line.value(QStringLiteral("why")).toString()});
    }
    return report;
}

// Builds the inner arrays and objects first and then places them in the document, because a
// QJsonObject stores a copy: something added to `checks` or `device` after that would not appear.
// Optional entries such as "note", "stopped" and "fileError" are left out when they have nothing
// to say, and the reader takes their absence as empty or false.
QJsonObject reportJson(const AcceptanceReport &report)
{
    QJsonArray checks;
    for (const CheckResult &check : report.checks) {
        QJsonObject entry{{QStringLiteral("id"), check.id}, {QStringLiteral("verdict"), verdictJsonText(verdictOf(check))}};
        // Null when the check offers no headline figure. The four keys below are written even
        // then, with empty text and null numbers, so each check has the same shape for whoever
        // reads the JSON.
        const Figure *headline = check.headline();
        // The figure the check's value and limit are: the failing one, when one failed.
        entry.insert(QStringLiteral("figure"), headline ? headline->name : QString());
        entry.insert(QStringLiteral("value"), headline ? number(headline->value) : QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("limit"), headline ? number(headline->limit) : QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("unit"), headline ? headline->unit : QString());
        QJsonArray figures;
        for (const Figure &figure : check.figures) {
            // measured() is asked before pass(), so a figure without a value is reported as "not
            // measured" and not as a failure.
            QJsonObject item{{QStringLiteral("name"), figure.name},
                             {QStringLiteral("value"), number(figure.value)},
                             {QStringLiteral("limit"), number(figure.limit)},
                             {QStringLiteral("unit"), figure.unit},
                             {QStringLiteral("verdict"), figure.measured() ? (figure.pass() ? QStringLiteral("pass") : QStringLiteral("fail"))
                                                                                : QStringLiteral("not measured")}};
            // Without a judgement there is no direction to state, so the key is left out.
            if (figure.judged())
                item.insert(QStringLiteral("bound"), figure.bound == Figure::Bound::AtMost ? QStringLiteral("at most")
                                                                                          : QStringLiteral("at least"));
            figures.append(item);
        }
        entry.insert(QStringLiteral("figures"), figures);
        if (!check.note.isEmpty())
            entry.insert(QStringLiteral("note"), check.note);
        checks.append(entry);
    }
    // The device, its detector and the times in the words every command's JSON uses.
    QJsonObject device{{QStringLiteral("fpgaVersion"), report.fpgaVersion},
                       {QStringLiteral("firmwareVersion"), report.firmwareVersion},
                       {QStringLiteral("libraryVersion"), report.libraryVersion},
                       {QStringLiteral("recordSha256"), report.recordSha256}};
    json_vocabulary::putSerialNumber(device, report.serialNumber);
    json_vocabulary::putDetector(device, report.detectorName, int(report.detectorCode));
    json_vocabulary::putPixels(device, int(report.pixels));
    QJsonObject limits{{QStringLiteral("name"), report.limitsName}, {QStringLiteral("sha256"), report.limitsSha256}};
    if (!report.limitsVersion.isEmpty())
        limits.insert(QStringLiteral("version"), report.limitsVersion);
    QJsonArray recordings;
    for (const ReportFile &file : report.recordings)
        recordings.append(QJsonObject{{QStringLiteral("name"), file.name}, {QStringLiteral("sha256"), file.sha256}});
    QJsonObject document{{QStringLiteral("verdict"), verdictJsonText(verdictOf(report))},
                         {QStringLiteral("device"), device},
                         {QStringLiteral("runId"), report.runId},
                         {QStringLiteral("programVersion"), report.programVersion},
                         {QStringLiteral("bench"), report.bench},
                         {QStringLiteral("operator"), report.operatorName},
                         {QStringLiteral("limits"), limits},
                         {QStringLiteral("checks"), checks},
                         {QStringLiteral("durationSeconds"), number(report.durationSeconds)},
                         {QStringLiteral("recordings"), report.recordingsFolder},
                         {QStringLiteral("recordingFiles"), recordings}};
    // Kept in the computer's local time while the test runs; in UTC with its Z in the report.
    const QDateTime start = QDateTime::fromString(report.startTime, Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(report.endTime, Qt::ISODateWithMs);
    // Text that does not parse as an ISO date, an empty one included, is written as it stands, so
    // the key is present either way and the original text is not lost.
    if (start.isValid())
        json_vocabulary::putStartTime(document, start);
    else
        document.insert(QStringLiteral("startTime"), report.startTime);
    if (end.isValid())
        json_vocabulary::putEndTime(document, end);
    else
        document.insert(QStringLiteral("endTime"), report.endTime);
    // Either list is enough: when every line was passed over, "lines" is still written with an
    // empty "used", and the reasons are kept. With both empty the key is absent, and reading gives
    // two empty lists again.
    if (!report.plots.lines.empty() || !report.plots.passedOver.empty()) {
        QJsonArray used, passedOver;
        for (const LineMatch &line : report.plots.lines)
            used.append(QJsonObject{{QStringLiteral("tabulated"), number(line.tabulatedNm)},
                                    {QStringLiteral("found"), number(line.centroidNm)},
                                    {QStringLiteral("residual"), number(line.residualNm())},
                                    {QStringLiteral("fwhm"), number(line.fwhmNm)},
                                    {QStringLiteral("height"), number(line.heightCounts)},
                                    {QStringLiteral("noise"), number(line.noiseCounts)}});
        for (const PassedOverLine &line : report.plots.passedOver)
            passedOver.append(QJsonObject{{QStringLiteral("tabulated"), number(line.tabulatedNm)}, {QStringLiteral("why"), line.why}});
        document.insert(QStringLiteral("lines"), QJsonObject{{QStringLiteral("used"), used}, {QStringLiteral("passedOver"), passedOver}});
    }
    if (report.stopped)
        document.insert(QStringLiteral("stopped"), true);
    if (!report.fileError.isEmpty())
        document.insert(QStringLiteral("fileError"), report.fileError);
    return document;
}
