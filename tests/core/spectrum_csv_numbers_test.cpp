// The CSV's numbers written the fast way read exactly as the general conversions write them:
// wavelengths to 0.0001 nm (rounding ties included) and counts in their shortest form.
#include "spectrum/spectrum_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string generalLine(std::size_t pixel, double wavelength, double counts)
{
    char text[512];
    char *at = std::to_chars(text, text + sizeof text, pixel).ptr;
    *at++ = ',';
    at = std::isfinite(wavelength)
        ? std::to_chars(at, text + sizeof text, wavelength, std::chars_format::fixed, 4).ptr
        : std::to_chars(at, text + sizeof text, wavelength).ptr;
    *at++ = ',';
    // A point without a value has an empty cell.
    if (std::isfinite(counts))
        at = std::to_chars(at, text + sizeof text, counts).ptr;
    return std::string(text, at) + ",0";
}

// The point lines of the CSV, without comments and header.
std::vector<std::string> pointLines(const std::vector<double> &x, const std::vector<double> &y)
{
    QByteArray csv;
    appendSpectrumCsv(csv, SeriesView{x.data(), y.data(), nullptr, x.size(), 0}, SpectrumInfo{});
    std::vector<std::string> lines;
    const QList<QByteArray> all = csv.split('\n');
    for (const QByteArray &line : all)
        if (!line.isEmpty() && line[0] != '#' && !line.startsWith("pixel"))
            lines.push_back(line.toStdString());
    return lines;
}

TEST(SpectrumCsvNumbers, SameTextAsTheGeneralConversions)
{
    std::vector<double> x{0.0, -0.0, 200.0, 512.8125, 0.03125, 0.00005, 1234.56785, 999999.99995,
                          1e6, 1e300, -412.3456, std::nextafter(500.00005, 0.0), std::nextafter(500.00005, 1e9),
                          std::numeric_limits<double>::denorm_min(), NAN, INFINITY};
    std::vector<double> y{0.0, -0.0, 1.0, 65535.0, 99999.0, 100000.0, 20000.0, 1e5 - 0.5, 0.25, -3.0,
                          16383.0, 1e20, std::numeric_limits<double>::denorm_min(), 4294967296.0, NAN, -INFINITY};
    // Wavelengths and counts as a calibration and a detector give them, and tenths of them.
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> nm(150.0, 1200.0);
    std::uniform_int_distribution<int> counts(0, 65535);
    for (int i = 0; i < 20000; ++i) {
        const double wavelength = nm(random);
        x.push_back(i % 3 == 0 ? std::round(wavelength * 1e5) / 1e5 : wavelength);   // many near ties
        y.push_back(i % 2 == 0 ? double(counts(random)) : counts(random) / 10.0);
    }
    const auto lines = pointLines(x, y);
    ASSERT_EQ(lines.size(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(lines[i], generalLine(i, x[i], y[i])) << "point " << i;
}

} // namespace
