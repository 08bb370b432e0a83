// Whether a dark is dark and a reference on scale: the cases a lab meets, each with the decision
// the windows and the command line take from it.
#include "spectrum/stored_spectrum_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 1000 pixels at `level` counts, taken at `integrationMs`; `bright` of them at `brightLevel`,
// `saturated` of those flagged.
StoredSpectrum spectrumOf(double level, double integrationMs, int bright = 0, double brightLevel = 0.0, int saturated = 0)
{
    StoredSpectrum spectrum;
    spectrum.values.assign(1000, level);
    spectrum.saturated.assign(1000, 0);
    for (int i = 0; i < bright; ++i)
        spectrum.values[std::size_t(100 + i)] = brightLevel;
    for (int i = 0; i < saturated; ++i)
        spectrum.saturated[std::size_t(100 + i)] = 1;
    spectrum.conditions.integrationTime = float(integrationMs);
    return spectrum;
}

struct DarkCase {
    const char *what;
    StoredSpectrum dark;
    bool needsConfirmation;
    int litPixels;
};

TEST(StoredSpectrumCheck, ADarkHoldsNoLightAndNoSaturatedPixel)
{
    const std::vector<DarkCase> cases = {
        {"a dark at the converter's offset", spectrumOf(1000, 100), false, 0},
        {"a long dark with its dark current (2 counts/ms over 1 s)", spectrumOf(2500 + 2.0 * 1000 - 100, 1000), false, 0},
        {"a few hot pixels", spectrumOf(1000, 100, 4, 9000), false, 4},
        {"a lamp's lines in it", spectrumOf(1000, 100, 40, 9000), true, 40},
        {"the light on everywhere", spectrumOf(8000, 100), true, 1000},
        {"one saturated pixel", spectrumOf(1000, 100, 1, 1000, 1), true, 0},
        {"an empty one", StoredSpectrum{}, false, 0},
    };
    for (const DarkCase &c : cases) {
        SCOPED_TRACE(c.what);
        const StoredSpectrumCheck check = checkDark(c.dark);
        EXPECT_EQ(check.needsConfirmation(), c.needsConfirmation);
        EXPECT_EQ(check.litPixels, c.litPixels);
        EXPECT_EQ(check.warning().isEmpty(), !c.needsConfirmation);
        EXPECT_EQ(decideStoredSpectrum(check, false),
                  c.needsConfirmation ? StoredSpectrumDecision::Refuse : StoredSpectrumDecision::Use);
        EXPECT_EQ(decideStoredSpectrum(check, true),
                  c.needsConfirmation ? StoredSpectrumDecision::UseConfirmed : StoredSpectrumDecision::Use);
    }
}

TEST(StoredSpectrumCheck, AReferenceIsLitButNotSaturated)
{
    const StoredSpectrum lamp = spectrumOf(12000, 50);
    EXPECT_FALSE(checkReference(lamp).needsConfirmation());
    const StoredSpectrumCheck clipped = checkReference(spectrumOf(12000, 50, 7, 16383, 7));
    EXPECT_TRUE(clipped.needsConfirmation());
    EXPECT_EQ(clipped.saturatedPixels, 7);
    EXPECT_EQ(clipped.warning(), QStringLiteral("The reference holds 7 saturated pixels: transmittance and absorbance "
                                                "are wrong at those pixels"));

    // A dark's warning names what was found: counts, the level and the highest value.
    StoredSpectrum lit = spectrumOf(1000, 100, 30, 9000, 2);
    lit.values[0] = std::nan("");   // a pixel without a value is neither dark nor lit
    EXPECT_EQ(checkDark(lit).warning(),
              QStringLiteral("The dark holds 2 saturated pixels and 30 pixels above the dark level of 2700 counts "
                             "(highest 9000): light reached the detector, and subtracting it would distort every spectrum"));
}

} // namespace
