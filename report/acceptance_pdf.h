// The acceptance test's report as a PDF a customer can keep: the device, the limits, the verdict
// and every check's figures on the first page; the dark histogram, the photon transfer curve and
// the linearity and line residuals drawn on the second.
#pragma once

#include "acceptance/acceptance_report.h"

#include <QImage>
#include <QString>

#include <functional>

class QPainter;

// The pages in the painter's units: an A4 page 2480 wide and 3508 high. The summary calls
// `newPage` when its table runs off the page (without one it is cut off there).
void drawAcceptanceSummary(QPainter &painter, const AcceptanceReport &report, const std::function<void()> &newPage);
void drawAcceptancePlots(QPainter &painter, const AcceptanceReport &report);

// False, with `error`, when the file cannot be written. Needs a QGuiApplication.
bool writeAcceptancePdf(const AcceptanceReport &report, const QString &path, QString &error);
// The first page as the PDF shows it, `width` pixels wide: for the README and for tests.
QImage acceptanceSummaryImage(const AcceptanceReport &report, int width);
