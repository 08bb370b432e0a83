// A dark or reference spectrum kept to correct live spectra with: the mean of several spectra,
// the settings it was taken at, and its CSV form.
#pragma once

#include "parameters/measurement_settings.h"
#include "spectrum/series_view.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The settings that change what a dark or reference spectrum holds: taken at others, it no
// longer fits the live spectrum.
struct SpectrumConditions {
    uint16_t startPixel = 0;
    uint16_t stopPixel = 0;
    float integrationTime = 0.0f;   // ms
    uint32_t averages = 0;

    friend bool operator==(const SpectrumConditions &a, const SpectrumConditions &b)
    {
        return a.startPixel == b.startPixel && a.stopPixel == b.stopPixel
               && a.integrationTime == b.integrationTime && a.averages == b.averages;
    }
    friend bool operator!=(const SpectrumConditions &a, const SpectrumConditions &b) { return !(a == b); }
};
SpectrumConditions conditionsOf(const MeasurementSettings &settings);
// "pixels 0-2047, 100 ms, 1 average" for the status bar and the legend.
QString conditionsText(const SpectrumConditions &conditions);

struct StoredSpectrum {
    std::vector<double> values;      // element j for pixel firstPixel + j
    std::vector<uint8_t> saturated;  // the pixel saturated in any of the spectra averaged
    std::vector<double> wavelengths; // nm, as many as values
    std::size_t firstPixel = 0;
    int spectra = 0;                 // how many were averaged
    SpectrumConditions conditions;
    QDateTime taken;
    // Taken at other settings than the live spectrum's, and used for these all the same.
    std::optional<SpectrumConditions> confirmedFor;

    bool empty() const { return values.empty(); }
    // Whether it may correct spectra measured at `live`: taken at them, or confirmed for them.
    bool fits(const SpectrumConditions &live) const
    {
        return !empty() && (conditions == live || confirmedFor == live);
    }
    SeriesView view() const;
};

// Sums spectra of one range into their mean, without allocating once the first has arrived.
class SpectrumAverager {
public:
    void reset();
    // A spectrum of another range or length than the first one is refused (false).
    bool add(const double *values, const uint8_t *saturated, std::size_t count, std::size_t firstPixel);
    int count() const { return m_count; }
    // The mean so far, with the wavelengths of its pixels (`wavelengths` indexed by pixel);
    // empty before the first spectrum.
    StoredSpectrum mean(const std::vector<double> &wavelengths, const SpectrumConditions &conditions,
                        const QDateTime &taken) const;

private:
    std::vector<double> m_sum;
    std::vector<uint8_t> m_saturated;
    std::size_t m_firstPixel = 0;
    int m_count = 0;
};

// The spectrum as CSV, in the chart's export format, with `# spectra averaged`, `# start pixel`,
// `# stop pixel`, `# integration time`, `# averages` and `# kind` comments that reading it back
// restores.
QString storedSpectrumCsv(const StoredSpectrum &spectrum, const QString &kind, const QString &serialNumber);
// Reads what storedSpectrumCsv() wrote, or a spectrum the chart saved as CSV: the points must run
// over consecutive pixels, every value finite. Throws ConversionError with what is wrong.
StoredSpectrum parseStoredSpectrumCsv(const QString &text);

// A dark or reference read from a CSV file, or why not: each front end words the failure.
struct StoredSpectrumFile {
    enum class Failure { None, Unreadable, TooLarge, NotASpectrum };
    StoredSpectrum spectrum;
    Failure failure = Failure::None;
    QString detail;   // the file's error, or what is wrong with its text
};
// A spectrum file is a few hundred kilobytes; one larger than MostStoredSpectrumBytes is not
// read at all.
constexpr qint64 MostStoredSpectrumBytes = 64 << 20;
StoredSpectrumFile readStoredSpectrumFile(const QString &path);
