// The files an acceptance test leaves in its report folder, written the same way by every front
// end: acceptance.json for scripts and acceptance.pdf to keep.
#pragma once

#include "acceptance/acceptance_report.h"

#include <QString>

struct AcceptanceFiles {
    QString jsonPath, pdfPath;
    QString error;   // empty when both were written

    bool ok() const { return error.isEmpty(); }
};

// Writes both into `folder` (which must exist); the JSON file is replaced whole or not at all.
// Needs a QGuiApplication for the PDF.
AcceptanceFiles writeAcceptanceFiles(const AcceptanceReport &report, const QString &folder);
