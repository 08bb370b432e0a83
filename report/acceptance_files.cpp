/*
 * Chooses a folder in which a new acceptance report overwrites no earlier one, and writes the
 * report there as JSON and then as PDF. Both functions report trouble through an error text, which
 * stays empty on success.
 */
#include "acceptance_files.h"

#include "acceptance_pdf.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include "files/whole_file.h"

QString freshReportFolder(const QString &folder, const QString &serialNumber, const QDateTime &time, QString &error)
{
    QDir base(folder);
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("Cannot make the folder %1").arg(folder);
        return {};
    }
    const bool holdsReport = base.exists(QStringLiteral("acceptance.json")) || base.exists(QStringLiteral("acceptance.pdf")) ||
                             base.exists(QStringLiteral("frames"));
    if (!holdsReport)
        return folder;
    QString serial = serialNumber;
    // The serial becomes part of a folder name, so other characters turn into underscores: "AB/12"
    // gives "AB_12".
    serial.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QString stem = QStringLiteral("%1-%2").arg(serial.isEmpty() ? QStringLiteral("device") : serial,
                                                     time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int n = 1; n <= 1000; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1-%2").arg(stem).arg(n);
        // mkdir, not mkpath: it fails on a folder that exists, so two runs never share one.
        if (base.mkdir(name))
            return base.filePath(name);
        // mkdir failed although the name is free, so the cause is not a taken name and higher
        // numbers are not tried.
        if (!base.exists(name))
            break;
    }
    error = QStringLiteral("Cannot make a new report folder in %1").arg(folder);
    return {};
}

AcceptanceFiles writeAcceptanceFiles(const AcceptanceReport &report, const QString &folder)
{
    AcceptanceFiles files;
    files.jsonPath = QDir(folder).filePath(QStringLiteral("acceptance.json"));
    files.pdfPath = QDir(folder).filePath(QStringLiteral("acceptance.pdf"));
    const QString error = writeWholeFile(files.jsonPath, QJsonDocument(reportJson(report)).toJson(QJsonDocument::Indented));
    // A failed JSON file ends the work here: the PDF is not attempted, though pdfPath is already
    // filled in.
    if (!error.isEmpty()) {
        files.error = QStringLiteral("Cannot write %1: %2").arg(files.jsonPath, error);
        return files;
    }
    // The returned bool can be dropped, because files.error is set on failure and left empty on
    // success, which is what ok() tests.
    writeAcceptancePdf(report, files.pdfPath, files.error);
    return files;
}
