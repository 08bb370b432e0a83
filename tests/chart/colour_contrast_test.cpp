// The read-out cross stands out at 3 : 1 or more on the plot of a light and of a dark theme.
#include "colour_contrast.h"

#include <gtest/gtest.h>

namespace {

TEST(ContrastRatio, SpansOneToTwentyOne)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(40, 80, 120), QColor(40, 80, 120)), 1.0, 1e-9);
}

TEST(ReadoutCrossColour, StandsOutOnLightAndDarkPlots)
{
    const struct {
        QColor base;
        QColor text;
    } plots[] = {
        {Qt::white, Qt::black},                              // light themes
        {QColor(240, 240, 240), Qt::black},
        {QColor(42, 42, 42), Qt::white},                     // dark themes
        {QColor(25, 25, 25), QColor(220, 220, 220)},
        {Qt::black, Qt::white},
        {QColor(40, 90, 200), Qt::white},                    // a base as blue as the cross itself
        {QColor(70, 110, 160), Qt::white},
    };
    for (const auto &plot : plots) {
        const QColor cross = readoutCrossColour(plot.base, plot.text);
        EXPECT_GE(contrastRatio(cross, plot.base), 3.0) << plot.base.name().toStdString();
    }
    EXPECT_EQ(readoutCrossColour(Qt::white, Qt::black), QColor(0, 90, 200));   // as before on light plots
}

} // namespace
