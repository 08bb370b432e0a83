#include "acceptance/acceptance_report.h"

#include <QJsonArray>

#include <cmath>

namespace {

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QString verdictText(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

}  // namespace

bool AcceptanceReport::pass() const
{
    if (stopped || checks.empty())
        return false;
    for (const CheckResult &check : checks)
        if (!check.pass())
            return false;
    return true;
}

AcceptanceReport reportFromJson(const QJsonObject &document)
{
    const auto numberOf = [](const QJsonValue &value) { return value.isDouble() ? value.toDouble() : std::nan(""); };
    AcceptanceReport report;
    const QJsonObject device = document.value(QStringLiteral("device")).toObject();
    report.serialNumber = device.value(QStringLiteral("serialNumber")).toString();
    report.detectorName = device.value(QStringLiteral("detector")).toString();
    report.detectorCode = uint8_t(device.value(QStringLiteral("detectorCode")).toInt());
    report.pixels = uint16_t(device.value(QStringLiteral("pixels")).toInt());
    report.fpgaVersion = device.value(QStringLiteral("fpgaVersion")).toString();
    report.firmwareVersion = device.value(QStringLiteral("firmwareVersion")).toString();
    report.libraryVersion = device.value(QStringLiteral("libraryVersion")).toString();
    report.limitsName = document.value(QStringLiteral("limits")).toString();
    report.startTime = document.value(QStringLiteral("startTime")).toString();
    report.endTime = document.value(QStringLiteral("endTime")).toString();
    report.durationSeconds = numberOf(document.value(QStringLiteral("durationSeconds")));
    report.recordingsFolder = document.value(QStringLiteral("recordings")).toString();
    report.stopped = document.value(QStringLiteral("stopped")).toBool();
    for (const QJsonValue &entry : document.value(QStringLiteral("checks")).toArray()) {
        const QJsonObject object = entry.toObject();
        CheckResult check;
        check.id = object.value(QStringLiteral("id")).toString();
        check.note = object.value(QStringLiteral("note")).toString();
        for (const QJsonValue &item : object.value(QStringLiteral("figures")).toArray()) {
            const QJsonObject figure = item.toObject();
            check.figures.push_back({figure.value(QStringLiteral("name")).toString(), numberOf(figure.value(QStringLiteral("value"))),
                                     numberOf(figure.value(QStringLiteral("limit"))), figure.value(QStringLiteral("unit")).toString(),
                                     figure.value(QStringLiteral("bound")).toString() == QLatin1String("at least")
                                         ? Figure::Bound::AtLeast
                                         : Figure::Bound::AtMost});
        }
        report.checks.push_back(check);
    }
    return report;
}

QJsonObject reportJson(const AcceptanceReport &report)
{
    QJsonArray checks;
    for (const CheckResult &check : report.checks) {
        QJsonObject entry{{QStringLiteral("id"), check.id}, {QStringLiteral("verdict"), verdictText(check.pass())}};
        const Figure *headline = check.headline();
        entry.insert(QStringLiteral("value"), headline ? number(headline->value) : QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("limit"), headline ? number(headline->limit) : QJsonValue(QJsonValue::Null));
        entry.insert(QStringLiteral("unit"), headline ? headline->unit : QString());
        QJsonArray figures;
        for (const Figure &figure : check.figures) {
            QJsonObject item{{QStringLiteral("name"), figure.name},
                             {QStringLiteral("value"), number(figure.value)},
                             {QStringLiteral("limit"), number(figure.limit)},
                             {QStringLiteral("unit"), figure.unit},
                             {QStringLiteral("verdict"), verdictText(figure.pass())}};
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
    QJsonObject device{{QStringLiteral("serialNumber"), report.serialNumber},
                       {QStringLiteral("detector"), report.detectorName},
                       {QStringLiteral("detectorCode"), int(report.detectorCode)},
                       {QStringLiteral("pixels"), int(report.pixels)},
                       {QStringLiteral("fpgaVersion"), report.fpgaVersion},
                       {QStringLiteral("firmwareVersion"), report.firmwareVersion},
                       {QStringLiteral("libraryVersion"), report.libraryVersion}};
    QJsonObject document{{QStringLiteral("verdict"), verdictText(report.pass())},
                         {QStringLiteral("device"), device},
                         {QStringLiteral("limits"), report.limitsName},
                         {QStringLiteral("checks"), checks},
                         {QStringLiteral("startTime"), report.startTime},
                         {QStringLiteral("endTime"), report.endTime},
                         {QStringLiteral("durationSeconds"), number(report.durationSeconds)},
                         {QStringLiteral("recordings"), report.recordingsFolder}};
    if (report.stopped)
        document.insert(QStringLiteral("stopped"), true);
    return document;
}
