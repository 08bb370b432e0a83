#include "acceptance_files.h"

#include "acceptance_pdf.h"

#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>

AcceptanceFiles writeAcceptanceFiles(const AcceptanceReport &report, const QString &folder)
{
    AcceptanceFiles files;
    files.jsonPath = QDir(folder).filePath(QStringLiteral("acceptance.json"));
    files.pdfPath = QDir(folder).filePath(QStringLiteral("acceptance.pdf"));
    QSaveFile file(files.jsonPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(reportJson(report)).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit()) {
        files.error = QStringLiteral("Cannot write %1: %2").arg(files.jsonPath, file.errorString());
        return files;
    }
    writeAcceptancePdf(report, files.pdfPath, files.error);
    return files;
}
