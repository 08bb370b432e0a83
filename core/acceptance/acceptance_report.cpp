#include "acceptance_report.h"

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
