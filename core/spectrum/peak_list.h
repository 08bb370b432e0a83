// The lines found on a spectrum as text to take elsewhere: a table (the clipboard, the command
// line) and JSON. Numbers with a point as the decimal separator whatever the locale.
#pragma once

#include "spectrum/peak_measure.h"
#include "spectrum/series_view.h"

#include <QJsonArray>
#include <QString>

#include <vector>

// The header `pixel,wavelength_nm,fwhm_nm,height,saturated` and one line per peak, its fields
// separated by `separator`; the pixel is that of the top, the wavelength the centroid's, and a
// saturated line's width is empty.
QString peakTable(const std::vector<PeakMeasurement> &peaks, const SeriesView &series, char separator);
// One object per peak with the same fields; a saturated line's width is null.
QJsonArray peakJson(const std::vector<PeakMeasurement> &peaks, const SeriesView &series);
