/*
 * Turns a list of test runs into one byte array in CSV, JSON or JUnit XML. A caller maps a format
 * name to an ExportFormat, then passes it with the runs to exportRuns, which picks the builder.
 * CSV flattens runs, checks and figures into one row per figure; JUnit keeps the nesting as suites
 * and cases, with the figures as text lines; JSON leaves each run's shape to testRunJson. Nothing
 * is kept between calls, and runs, checks and figures come out in the order given.
 */
#include "results/results_export.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QXmlStreamWriter>

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break; a leading sign that a
// spreadsheet would take for a formula is kept as text.
QString csvField(QString text)
{
    // A number keeps its sign: "-0.5" parses and stays as it is, while "-abc" becomes "'-abc".
    // This comes before the quoting so that the apostrophe ends up inside the quotes.
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front())) {
        bool number = false;
        text.toDouble(&number);
        if (!number)
            text.prepend(QLatin1Char('\''));
    }
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r'))) {
        // Inner quotes are doubled before the outer pair goes on; the other way round, the
        // enclosing quotes would be doubled too.
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString numberText(const std::optional<double> &value)
{
    // 17 significant digits bring any finite double back exactly, at the price of texts such as
    // 0.10000000000000001 for 0.1. No value gives an empty field, distinct from 0.
    return value ? QString::number(*value, 'g', 17) : QString();
}

QByteArray csv(const std::vector<TestRun> &runs)
{
    QString text = QStringLiteral("run,kind,serialNumber,bench,operator,startTime,endTime,runVerdict,check,figure,value,unit,bound,"
                                  "limit,verdict\n");
    // A run without checks, or a check without figures, leaves no row.
    for (const TestRun &run : runs)
        for (const StoredCheck &check : run.checks)
            for (const StoredFigure &figure : check.figures) {
                // The order must match the header line above; the last field is the figure's
                // verdict, not the check's.
                const QStringList fields{run.id, run.kind, run.serialNumber, run.bench, run.operatorName, run.startTime,
                                         run.endTime, run.verdict, check.id, figure.name, numberText(figure.value), figure.unit,
                                         figure.bound, numberText(figure.limit), figure.verdict};
                QStringList quoted;
                for (const QString &field : fields)
                    quoted.append(csvField(field));
                text += quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
            }
    return text.toUtf8();
}

QByteArray junit(const std::vector<TestRun> &runs)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    for (const TestRun &run : runs) {
        // Counted ahead of the cases because the suite's attributes must be written before its
        // first child element. Any verdict other than "pass" counts, the same test that decides
        // below on a failure element.
        int failures = 0;
        for (const StoredCheck &check : run.checks)
            failures += check.verdict != QLatin1String("pass");
        // Whole seconds, the fraction dropped: 2.9 s gives 2. A time that does not parse gives 0,
        // and an end before the start is raised to 0 where it is written.
        const qint64 seconds = QDateTime::fromString(run.startTime, Qt::ISODateWithMs).secsTo(QDateTime::fromString(run.endTime, Qt::ISODateWithMs));
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("%1 %2 %3").arg(run.kind, run.serialNumber, run.id));
        xml.writeAttribute(QStringLiteral("hostname"), run.bench);
        xml.writeAttribute(QStringLiteral("timestamp"), run.startTime);
        xml.writeAttribute(QStringLiteral("time"), QString::number(std::max<qint64>(seconds, 0)));
        xml.writeAttribute(QStringLiteral("tests"), QString::number(run.checks.size()));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
        for (const StoredCheck &check : run.checks) {
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("classname"), run.kind + QLatin1Char('.') + run.serialNumber);
            xml.writeAttribute(QStringLiteral("name"), check.id);
            QStringList lines;
            // One line per figure, such as "noise = 3.2 counts, at most 5 (pass)"; without a bound
            // the limit part is left out. The texts go into one arg() call, so a "%1" inside a
            // name is not taken for a placeholder.
            for (const StoredFigure &figure : check.figures)
                lines.append(QStringLiteral("%1 = %2 %3%4 (%5)")
                                 .arg(figure.name, figure.value ? QString::number(*figure.value, 'g', 6) : QStringLiteral("not measured"),
                                      figure.unit,
                                      figure.bound.isEmpty() ? QString()
                                                             : QStringLiteral(", %1 %2").arg(figure.bound, numberText(figure.limit)),
                                      figure.verdict));
            if (check.verdict != QLatin1String("pass")) {
                xml.writeStartElement(QStringLiteral("failure"));
                xml.writeAttribute(QStringLiteral("message"), check.note.isEmpty() ? QStringLiteral("%1 failed").arg(check.id) : check.note);
                xml.writeCharacters(lines.join(QLatin1Char('\n')));
                xml.writeEndElement();
            } else if (!lines.isEmpty()) {
                xml.writeTextElement(QStringLiteral("system-out"), lines.join(QLatin1Char('\n')));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

}  // namespace

std::optional<ExportFormat> exportFormatNamed(const QString &name)
{
    // The match is exact and case-sensitive: "CSV" gives nullopt.
    if (name == QLatin1String("csv"))
        return ExportFormat::Csv;
    if (name == QLatin1String("json"))
        return ExportFormat::Json;
    if (name == QLatin1String("junit"))
        return ExportFormat::Junit;
    return std::nullopt;
}

QByteArray exportRuns(const std::vector<TestRun> &runs, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv: return csv(runs);
    case ExportFormat::Junit: return junit(runs);
    case ExportFormat::Json: break;
    }
    // Reached only for Json, since the other cases return from the switch. No runs still give an
    // object with an empty "runs" array.
    QJsonArray array;
    for (const TestRun &run : runs)
        array.append(testRunJson(run));
    return QJsonDocument(QJsonObject{{QStringLiteral("runs"), array}}).toJson(QJsonDocument::Indented);
}
