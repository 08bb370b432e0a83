// A shown spectrum as text to take elsewhere: a CSV file and tab-separated text for the clipboard.
// Numbers are written with a point as the decimal separator whatever the locale.
#pragma once

#include "mx7730.h"
#include "spectrum/series_view.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// What a spectrum was measured with, as the main window shows it.
struct SpectrumInfo {
    QString serialNumber;
    QString detector;
    QString integrationTime;   // with its unit
    QString timeStamp;         // the library's time stamp of the spectrum, with its unit
    // Initialised here, so that a list of the four above still names the whole record.
    QDateTime fetched{};         // the computer's clock when the spectrum was fetched
    qint64 hostTime{};           // the same in ns since 1970 UTC, to align several devices; 0: not said
    QString averages{};
    QString darkCorrection{};    // "on" or "off"
    QString smoothing{};         // the pixels and the model
    QString programVersion{};
    // What the values are when not the counts measured: the mode ("Absorbance") and the column's
    // name ("absorbance"); empty for counts.
    QString mode{};
    QString valueColumn{};
    // A spectrum played back from a recording: the file, and which of its spectra
    // ("5 of 40 (number 17)"); empty for a live spectrum.
    QString recording{};
    QString spectrumNumber{};
};

// A held spectrum exported beside the live one: a column named `name`, the value at each pixel
// of the live spectrum that it holds too, empty at the others.
struct HeldColumn {
    QString name;
    QString description;   // a comment line naming it
    SeriesView series;
};

// `#` comment lines naming the device and the spectrum (the fetch time in ISO 8601 with its UTC
// offset), the header `pixel,wavelength_nm,counts,saturated` and one line per point.
// Wavelengths are written to 0.0001 nm, counts with as few digits as read back to the same value;
// a value that is not finite (a point without one) leaves its cell empty.
QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info);
// The same with a column for each held spectrum after `saturated`, and a comment line for each.
QString spectrumCsv(const SeriesView &series, const SpectrumInfo &info, const std::vector<HeldColumn> &held);
// The same text in UTF-8, appended to `out`: for writing thousands of spectra a second, where
// the text's way through a QString costs more than the numbers themselves.
void appendSpectrumCsv(QByteArray &out, const SeriesView &series, const SpectrumInfo &info);
// Many spectra of one run as one table, for readers that take one header and rows of the same
// columns (numpy's loadtxt with skiprows=1, pandas' read_csv): the header is each pixel's
// wavelength in nm (to 0.0001 nm), each row one spectrum's values in pixel order; a value that is
// not finite is "nan". Every spectrum of the table has the header's pixels.
void appendWideCsvHeader(QByteArray &out, const SeriesView &series);
void appendWideCsvRow(QByteArray &out, const SeriesView &series);

// One spectrum as a JSON object, for a document that holds many:
// {"number": 1, "timeStamp": 1234, "time": "...Z", "values": [...], "saturatedPixels": [...]}.
// Values in pixel order, null where not finite; the saturated pixels by their detector number.
// The time is UTC, left out when not valid.
void appendSpectrumJson(QByteArray &out, const SeriesView &series, uint64_t number, uint32_t timeStamp,
                        const QDateTime &fetched, qint64 hostTime = 0);
// The wavelengths of a spectrum's pixels as a JSON array, in nm, exactly.
void appendWavelengthsJson(QByteArray &out, const SeriesView &series);

// The same header and points, separated by tabs, without the comments; `valueColumn` names the
// values when they are not counts.
QString spectrumTabText(const SeriesView &series, const QString &valueColumn = {});

// The name suggested for a saved spectrum or picture: `<serial>-<yyyyMMdd>-<HHmmss>.<extension>`.
// A serial number is the library's text: anything but letters, digits, '.', '-' and '_' becomes
// '_', so that it cannot name another folder; without one the name starts with "spectrum".
QString suggestedExportName(const QString &serialNumber, const QDateTime &time, const QString &extension);

// What an exported spectrum tells of the settings its run was measured with (integration time,
// averages, dark correction, smoothing), in the fields' own formats.
void describeRunSettings(SpectrumInfo &info, const MeasurementSettings &settings);
