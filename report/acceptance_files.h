// The files an acceptance test leaves in its report folder, written the same way by every front
// end: acceptance.json for scripts and acceptance.pdf to keep.
#pragma once

#include "acceptance/acceptance_report.h"

#include <QDateTime>
#include <QString>

struct AcceptanceFiles {
    QString jsonPath, pdfPath;
    QString error;   // empty when both were written

    bool ok() const { return error.isEmpty(); }
};

// The folder a new run writes its report into: `folder` itself (made if need be) while it holds
// no report (no acceptance.json, acceptance.pdf or frames/), else a new folder inside it named
// after the serial number and `time`, <serial>-<yyyyMMdd-HHmmss>, with -2, -3, ... when taken,
// so that no earlier report is ever overwritten. Empty, with `error`, when none can be made.
QString freshReportFolder(const QString &folder, const QString &serialNumber, const QDateTime &time, QString &error);

// Writes both into `folder` (which must exist); the JSON file is replaced whole or not at all.
// Needs a QGuiApplication for the PDF.
AcceptanceFiles writeAcceptanceFiles(const AcceptanceReport &report, const QString &folder);
