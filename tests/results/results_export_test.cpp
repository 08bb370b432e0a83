// The exports as other programs read them: the CSV through Python's csv module and the JSON
// through Python's json, so that a name with a separator, a quote, a line break or a leading
// formula sign comes back as it was stored (a formula kept as text).
#include "results/results_export.h"

#include "synthetic_run.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs Debian's Python on `script` with `file` as its argument; its standard output.
QString python(const char *script, const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), file});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString written(const QTemporaryDir &folder, const char *name, const QByteArray &bytes)
{
    QFile file(folder.filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

TEST(ResultsExportTest, OutsideReadersGetTheFieldsBack)
{
    TestRun run = syntheticRun(QStringLiteral("bench, \"north\"\nline 2"), 3);
    run.operatorName = QStringLiteral("=HYPERLINK(\"x\")");
    const QTemporaryDir folder;
    const QString csv = written(folder, "runs.csv", exportRuns({run, syntheticRun(QStringLiteral("b"), 4)}, ExportFormat::Csv));
    // One row per figure, each with the header's fields; the bench and operator as stored.
    const QString rows = python("import csv, sys, json\n"
                                "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
                                "print(len(rows), len(set(len(r) for r in rows)))\n"
                                "print(json.dumps([rows[0]['bench'], rows[0]['operator'], rows[0]['value'], rows[0]['limit']]))",
                                csv);
    EXPECT_EQ(rows.section(QLatin1Char('\n'), 0, 0), QStringLiteral("%1 1").arg(2 * SyntheticChecks * SyntheticFiguresPerCheck));
    EXPECT_EQ(rows.section(QLatin1Char('\n'), 1, 1),
              QStringLiteral(R"json(["bench, \"north\"\nline 2", "'=HYPERLINK(\"x\")", "0.75", "1"])json"));

    const QString json = written(folder, "runs.json", exportRuns({run}, ExportFormat::Json));
    EXPECT_EQ(python("import json, sys\n"
                     "runs = json.load(open(sys.argv[1]))['runs']\n"
                     "print(len(runs), runs[0]['bench'] == 'bench, \"north\"\\nline 2', len(runs[0]['checks']))",
                     json)
                  .trimmed(),
              QStringLiteral("1 True %1").arg(SyntheticChecks));
}

TEST(ResultsExportTest, FormatsByName)
{
    EXPECT_EQ(exportFormatNamed(QStringLiteral("csv")), ExportFormat::Csv);
    EXPECT_EQ(exportFormatNamed(QStringLiteral("json")), ExportFormat::Json);
    EXPECT_EQ(exportFormatNamed(QStringLiteral("junit")), ExportFormat::Junit);
    EXPECT_EQ(exportFormatNamed(QStringLiteral("xml")), std::nullopt);
}

}  // namespace
