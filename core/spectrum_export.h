// A shown spectrum as text to take elsewhere: a CSV file and tab-separated text for the clipboard.
// Numbers are written with a point as the decimal separator whatever the locale, and with as
// few digits as read back to the same value.
#pragma once

#include "series_view.h"

#include <QString>

// What a spectrum was measured with, as the main window shows it.
struct SpectrumInfo {
    QString serialNumber;
    QString detector;
    QString integrationTime;   // with its unit
    QString timeStamp;         // the library's time stamp of the spectrum, with its unit
};

// `#` comment lines naming the device and the spectrum, the header
// `pixel,wavelength_nm,counts,saturated` and one line per point.
QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info);
// The same header and points, separated by tabs, without the comments.
QString spectrumTabText(const SeriesView &series);
