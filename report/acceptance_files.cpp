#include "acceptance_files.h"

#include "acceptance_pdf.h"

#include <QDir>
#include <QJsonDocument>

#include "files/whole_file.h"

AcceptanceFiles writeAcceptanceFiles(const AcceptanceReport &report, const QString &folder)
{
    AcceptanceFiles files;
    files.jsonPath = QDir(folder).filePath(QStringLiteral("acceptance.json"));
    files.pdfPath = QDir(folder).filePath(QStringLiteral("acceptance.pdf"));
    const QString error = writeWholeFile(files.jsonPath, QJsonDocument(reportJson(report)).toJson(QJsonDocument::Indented));
    if (!error.isEmpty()) {
        files.error = QStringLiteral("Cannot write %1: %2").arg(files.jsonPath, error);
        return files;
    }
    writeAcceptancePdf(report, files.pdfPath, files.error);
    return files;
}
