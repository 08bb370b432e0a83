// The live spectrum's modes on small spectra of known values: exact results, the pixels that get
// no value, and the dark and reference kept as CSV.
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"
#include "text/text_conversion.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Owns the arrays a SeriesView points into. x, y and saturated must have equal lengths, because
// view() takes the count from y alone.
struct Spectrum {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;
    std::size_t firstPixel = 0;

    // Hands out bare pointers: the view is valid only while this Spectrum lives and its vectors
    // are not resized.
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), y.size(), firstPixel}; }
};

// Wavelengths follow the pixel number, not the index: pixel 10 is at 410 nm whether the range
// starts at 8 or at 10. Spectra over different ranges therefore agree on the wavelength of a
// shared pixel.
Spectrum spectrum(std::vector<double> y, std::vector<uint8_t> saturated = {}, std::size_t firstPixel = 0)
{
    Spectrum s;
    // Has to run before y is moved from below, as it takes its length from y.
    for (std::size_t i = 0; i < y.size(); ++i)
        s.x.push_back(400.0 + double(firstPixel + i));
    s.y = std::move(y);
    // Without flags, no pixel is saturated. The length comes from s.y because y has already been
    // given away.
    s.saturated = saturated.empty() ? std::vector<uint8_t>(s.y.size(), 0) : std::move(saturated);
    s.firstPixel = firstPixel;
    return s;
}

// Wraps a test spectrum as a dark or reference made of one spectrum. The conditions hold the first
// and last pixel, both inclusive, then the integration time and the averages: four values from
// pixel 10 give 10 to 13. Needs at least one value, or the last pixel would fall before the first.
StoredSpectrum stored(const Spectrum &s)
{
    StoredSpectrum result;
    result.values = s.y;
    result.saturated = s.saturated;
    result.wavelengths = s.x;
    result.firstPixel = s.firstPixel;
    result.spectra = 1;
    result.conditions = {uint16_t(s.firstPixel), uint16_t(s.firstPixel + s.y.size() - 1), 100.0f, 1};
    return result;
}

// Copies the points out of the view, so the comparison works on vectors of its own.
std::vector<double> values(const SeriesView &view)
{
    return std::vector<double>(view.y, view.y + view.count);
}

// NaN compares unequal to itself: a gap is expected where the table says NaN.
void expectValues(const std::vector<double> &actual, const std::vector<double> &expected)
{
    // Stops this helper before the loop could index past the shorter vector; the calling test
    // itself runs on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "pixel " << i << " should be a gap, is " << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << "pixel " << i;
    }
}

const double Gap = std::nan("");

struct ModeCase {
    const char *name;
    SpectrumMode mode;
    std::vector<double> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

// Dark 100 everywhere. Reference: 1100, 1100, 100 (R - D = 0), 90 (R - D < 0), 1100 saturated,
// 1100, 1100, 101 (R - D = 1, too small). Sample: 600, 1100, 600, 600, 600, 2100 saturated,
// 100 (S - D = 0), 600; and 0.1 % of 1000 (S - D = 1) at pixel 1 for a known absorbance of 3.
class ModeTableTest : public ::testing::TestWithParam<ModeCase> {};

// Pixel 1 traces through the modes as 101 - 100 = 1, then 100 * 1 / 1000 = 0.1 %, then
// -log10(0.001) = 3. Pixels 4 and 5 show that saturation in either the reference or the sample
// removes a ratio, while pixel 6 has a transmittance of 0 but no absorbance.
TEST_P(ModeTableTest, GivesExactValuesAndGapsWhereNoneExists)
{
    const Spectrum dark = spectrum({100, 100, 100, 100, 100, 100, 100, 100});
    const Spectrum reference = spectrum({1100, 1100, 100, 90, 1100, 1100, 1100, 101}, {0, 0, 0, 0, 1, 0, 0, 0});
    const Spectrum sample = spectrum({600, 101, 600, 600, 600, 2100, 100, 600}, {0, 0, 0, 0, 0, 1, 0, 0});
    SpectrumProcessor processor;
    processor.setStored(stored(dark), stored(reference));
    const SeriesView shown = processor.process(sample.view(), GetParam().mode);
    expectValues(values(shown), GetParam().expected);
    // The points stay where they were.
    EXPECT_EQ(shown.x, sample.view().x);
    // Both this check and the one on x compare pointers, not contents: the result must refer to
    // the sample's own arrays, so only y is replaced.
    EXPECT_EQ(shown.saturated, sample.view().saturated);
}

// The last argument builds each test's name from the case name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTableTest,
    ::testing::Values(ModeCase{"counts", SpectrumMode::Counts, {600, 101, 600, 600, 600, 2100, 100, 600}},
                      // Saturated counts minus dark stay a value: the red stretch tells of them.
                      ModeCase{"dark", SpectrumMode::Dark, {500, 1, 500, 500, 500, 2000, 0, 500}},
                      ModeCase{"transmittance", SpectrumMode::Transmittance, {50, 0.1, Gap, Gap, Gap, Gap, 0, Gap}},
                      // S - D = 0 has no absorbance: -log10(0) would be infinite.
                      ModeCase{"absorbance", SpectrumMode::Absorbance,
                               {-std::log10(0.5), 3, Gap, Gap, Gap, Gap, Gap, Gap}}),
    [](const ::testing::TestParamInfo<ModeCase> &param) { return std::string(param.param.name); });

// Dark and reference are matched by pixel number, not by index: live index 2 is pixel 10 and pairs
// with stored index 0. There 60 - 10 = 50, and 50 of 110 - 10 = 100 is 50 %, so both modes expect
// the same figures.
TEST(SpectrumProcessorTest, PixelsOutsideTheStoredRangeAreGaps)
{
    // Stored for pixels 10..13; the live spectrum runs over 8..15.
    const Spectrum dark = spectrum({10, 10, 10, 10}, {}, 10);
    const Spectrum reference = spectrum({110, 110, 110, 110}, {}, 10);
    const Spectrum sample = spectrum({60, 60, 60, 60, 60, 60, 60, 60}, {}, 8);
    SpectrumProcessor processor;
    processor.setStored(stored(dark), stored(reference));
    expectValues(values(processor.process(sample.view(), SpectrumMode::Dark)), {Gap, Gap, 50, 50, 50, 50, Gap, Gap});
    expectValues(values(processor.process(sample.view(), SpectrumMode::Transmittance)),
                 {Gap, Gap, 50, 50, 50, 50, Gap, Gap});
}

TEST(SpectrumProcessorTest, AReferenceFarBelowItsHighestPointGivesGaps)
{
    // 0.4 % of the highest reference signal is below the limit; 1 % is kept.
    const Spectrum dark = spectrum({0, 0, 0});
    const Spectrum reference = spectrum({10000, 40, 100});
    // Half the reference at each pixel, so an unchecked ratio would be 50 everywhere; only the
    // limit can make pixel 1 a gap.
    const Spectrum sample = spectrum({5000, 20, 50});
    SpectrumProcessor processor;
    processor.setStored(stored(dark), stored(reference));
    expectValues(values(processor.process(sample.view(), SpectrumMode::Transmittance)), {50, Gap, 50});
}

// A default-constructed StoredSpectrum stands for none taken. The missing reference must not
// affect dark subtraction, which still gives 600 - 100 = 500.
TEST(SpectrumProcessorTest, WithoutAReferenceRatiosAreGaps)
{
    const Spectrum dark = spectrum({100, 100});
    const Spectrum sample = spectrum({600, 700});
    SpectrumProcessor processor;
    processor.setStored(stored(dark), StoredSpectrum{});
    expectValues(values(processor.process(sample.view(), SpectrumMode::Absorbance)), {Gap, Gap});
    expectValues(values(processor.process(sample.view(), SpectrumMode::Dark)), {500, 600});
}

TEST(SpectrumModesTest, AStoredSpectrumTakenAtOtherSettingsIsNotUsedUntilConfirmed)
{
    StoredSpectrum dark = stored(spectrum({1, 2, 3}));
    StoredSpectrum reference = stored(spectrum({5, 6, 7}));
    // Dark and reference share these conditions (pixels 0 to 2, 100 ms, one average), so both fit
    // the live settings at first.
    const SpectrumConditions live = dark.conditions;
    EXPECT_EQ(modeUnavailableReason(SpectrumMode::Absorbance, dark, reference, live), QString());
    EXPECT_EQ(modeUnavailableReason(SpectrumMode::Counts, {}, {}, live), QString());
    EXPECT_EQ(modeUnavailableReason(SpectrumMode::Transmittance, dark, {}, live), QStringLiteral("no reference taken"));

    SpectrumConditions longer = live;
    longer.integrationTime = 200.0f;
    EXPECT_TRUE(modeUnavailableReason(SpectrumMode::Dark, dark, reference, longer).startsWith(QStringLiteral("dark taken at other settings")));
    // Confirms the dark alone. Dark mode becomes available at 200 ms, while absorbance is now held
    // back by the reference, which was also taken at 100 ms.
    dark.confirmedFor = longer;
    EXPECT_EQ(modeUnavailableReason(SpectrumMode::Dark, dark, reference, longer), QString());
    EXPECT_TRUE(modeUnavailableReason(SpectrumMode::Absorbance, dark, reference, longer).startsWith(QStringLiteral("reference taken")));
    // Confirmed for those settings only.
    SpectrumConditions moreAverages = live;
    // Built from live, so it differs from the dark's own conditions in averages, and from the
    // confirmed ones in integration time as well.
    moreAverages.averages = 4;
    EXPECT_FALSE(dark.fits(moreAverages));
}

TEST(SpectrumModesTest, NamesRoundTrip)
{
    for (SpectrumMode mode : SpectrumModes)
        EXPECT_EQ(spectrumModeOfName(spectrumModeName(mode)), mode);
    // Lookup is case-sensitive and reports an unknown name as nullopt instead of falling back to
    // some mode.
    EXPECT_EQ(spectrumModeOfName(QStringLiteral("Absorbance")), std::nullopt);
}

TEST(SpectrumModesTest, EachModeDescribesItsValuesAndOnlyCorrectedOnesHaveAModeLine)
{
    struct Case {
        SpectrumMode mode;
        const char *unit, *valueColumn, *csvMode;
    };
    const Case cases[] = {
        {SpectrumMode::Counts, "counts", "", ""},
        {SpectrumMode::Dark, "counts", "", "Counts \u2212 dark"},
        {SpectrumMode::Transmittance, "%", "transmittance_percent", "Transmittance %"},
        {SpectrumMode::Absorbance, "AU", "absorbance", "Absorbance"},
    };
    for (const Case &c : cases) {
        const ModeDescription description = describeMode(c.mode);
        SCOPED_TRACE(description.text.toStdString());
        EXPECT_EQ(description.text, spectrumModeText(c.mode));
        EXPECT_EQ(description.unit, QString::fromUtf8(c.unit));
        EXPECT_EQ(description.valueColumn, QString::fromUtf8(c.valueColumn));
        // The dark mode's text contains U+2212, a minus sign of three bytes in UTF-8, so the
        // expected strings have to be decoded as UTF-8 to compare equal.
        EXPECT_EQ(description.csvMode, QString::fromUtf8(c.csvMode));
    }
}

// The first spectrum added fixes the range, here 3 points from pixel 5. One with another length or
// first pixel is refused with false and leaves the sum alone, so the count stays at 2 and the last
// mean is (30 + 31) / 2 = 30.5. One saturated spectrum is enough to flag a pixel in the mean.
TEST(SpectrumAveragerTest, AveragesAndKeepsEverySaturation)
{
    SpectrumAverager averager;
    const double a[] = {10, 20, 30}, b[] = {20, 40, 31};
    const uint8_t sa[] = {0, 1, 0}, sb[] = {0, 0, 0};
    EXPECT_TRUE(averager.add(a, sa, 3, 5));
    EXPECT_TRUE(averager.add(b, sb, 3, 5));
    EXPECT_FALSE(averager.add(b, sb, 2, 5));   // another range
    EXPECT_FALSE(averager.add(b, sb, 3, 6));
    // Indexed by detector pixel, not by position in the range: pixels 5 to 7 pick out 500 to 502.
    const std::vector<double> wavelengths{0, 1, 2, 3, 4, 500, 501, 502};
    const StoredSpectrum mean = averager.mean(wavelengths, {5, 7, 10.0f, 2}, QDateTime());
    EXPECT_EQ(mean.spectra, 2);
    EXPECT_EQ(mean.values, (std::vector<double>{15, 30, 30.5}));
    EXPECT_EQ(mean.saturated, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(mean.wavelengths, (std::vector<double>{500, 501, 502}));
    EXPECT_EQ(mean.firstPixel, 5u);
}

// Values are compared with exact equality, so the CSV text must carry enough digits to restore
// each double, and the float integration time too.
TEST(StoredSpectrumCsvTest, ReadsBackWhatItWrote)
{
    StoredSpectrum dark = stored(spectrum({100.25, 1e-7, 16383}, {0, 0, 1}, 12));
    dark.conditions.integrationTime = 0.1f;   // not exact in decimal
    dark.conditions.averages = 3;
    dark.spectra = 25;
    // 03:02:01 at one hour ahead of UTC is 02:02:01 UTC. QDateTime equality compares the instant,
    // so losing the offset in the text could shift the time read back.
    dark.taken = QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1), Qt::OffsetFromUTC, 3600);
    const StoredSpectrum read = parseStoredSpectrumCsv(storedSpectrumCsv(dark, QStringLiteral("dark"), QStringLiteral("S1")));
    EXPECT_EQ(read.values, dark.values);
    EXPECT_EQ(read.saturated, dark.saturated);
    EXPECT_EQ(read.wavelengths, dark.wavelengths);
    EXPECT_EQ(read.firstPixel, 12u);
    EXPECT_EQ(read.spectra, 25);
    EXPECT_EQ(read.conditions, dark.conditions);
    EXPECT_EQ(read.taken, dark.taken);
}

TEST(StoredSpectrumCsvTest, AFileIsReadOrSaysWhyNot)
{
    QTemporaryDir folder;
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a QString
    // cannot do. The QFile closes as the lambda ends, so the bytes are on disk before the path is
    // read.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(folder.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const StoredSpectrum dark = stored(spectrum({100, 200}, {0, 1}, 3));
    const QString good = write("dark.csv", storedSpectrumCsv(dark, QStringLiteral("dark"), QStringLiteral("S1")).toUtf8());
    // Unfit on two counts: x is no number, and the integration time and averages lines are absent.
    const QString bad = write("bad.csv", "pixel,wavelength_nm,counts,saturated\n1,400,x,0\n");
    QFile large(folder.filePath(QStringLiteral("large.csv")));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused as TooLarge.
    ASSERT_TRUE(large.resize(MostStoredSpectrumBytes + 1));   // sparse: nothing is written
    large.close();
    using Failure = StoredSpectrumFile::Failure;
    const struct {
        QString path;
        Failure failure;
    } cases[] = {{good, Failure::None}, {bad, Failure::NotASpectrum}, {large.fileName(), Failure::TooLarge},
                 {folder.filePath(QStringLiteral("none.csv")), Failure::Unreadable}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const StoredSpectrumFile read = readStoredSpectrumFile(c.path);
        EXPECT_EQ(read.failure, c.failure);
        // A detail text is expected for an unreadable file and for one that is not a spectrum; for
        // TooLarge the failure value says it all.
        EXPECT_EQ(read.detail.isEmpty(), c.failure == Failure::None || c.failure == Failure::TooLarge);
        // After a failure the spectrum must hold no values, so a partly parsed file cannot pass
        // for a stored one.
        EXPECT_EQ(read.spectrum.values, c.failure == Failure::None ? dark.values : std::vector<double>{});
    }
}

// Most cases put a single fault behind a valid head, and the closing check parses that same head
// with good points, which shows the faults cause the exceptions. It also shows the conditions'
// pixel range coming from the first and last point lines, 7 and 8. The pixel 70000 is refused as
// above 65535, the most a uint16_t pixel number can hold.
TEST(StoredSpectrumCsvTest, RefusesWhatIsNotASpectrum)
{
    const QString head = QStringLiteral("# integration time: 100 ms\n# averages: 1\npixel,wavelength_nm,counts,saturated\n");
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"empty", QString()},
        {"no header", QStringLiteral("0,400,1,0\n")},
        {"no points", head},
        {"gap in pixels", head + QStringLiteral("0,400,1,0\n2,401,1,0\n")},
        {"infinite counts", head + QStringLiteral("0,400,inf,0\n")},
        {"not a number", head + QStringLiteral("0,400,abc,0\n")},
        {"three fields", head + QStringLiteral("0,400,1\n")},
        {"bad flag", head + QStringLiteral("0,400,1,2\n")},
        {"pixel out of range", head + QStringLiteral("70000,400,1,0\n")},
        {"no integration time", QStringLiteral("# averages: 1\npixel,wavelength_nm,counts,saturated\n0,400,1,0\n")},
        {"no averages", QStringLiteral("# integration time: 5 ms\npixel,wavelength_nm,counts,saturated\n0,400,1,0\n")},
    };
    // The case name is streamed because every case fails at this same statement.
    for (const auto &c : cases)
        EXPECT_THROW(parseStoredSpectrumCsv(c.text), ConversionError) << c.name;
    // A spectrum the chart saved is a dark or reference as well.
    EXPECT_EQ(parseStoredSpectrumCsv(head + QStringLiteral("7,400,1,0\n8,401,2,1\n")).conditions,
              (SpectrumConditions{7, 8, 100.0f, 1}));
}

} // namespace
