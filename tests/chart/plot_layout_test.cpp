// The report's plots laid out: no text over another, the ticks at round values inside the canvas.
#include "plot_layout.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

TEST(PlotLayout, NoTwoTextsOverlapAndTicksAreRound)
{
    QFont font(QStringLiteral("Sans Serif"));
    // A size in pixels keeps the measured text independent of the screen's resolution, as the
    // areas below are in fixed units too.
    font.setPixelSize(36);
    const QFontMetricsF metrics(font);
    struct Case {
        const char *name;
        double x0, x1, y0, y1;
        QRectF area;
    } cases[] = {
        {"line residuals", 253.652, 922.45, -0.5543, 0.6, QRectF(1240, 1169, 1240, 1169)},
        {"photon transfer", 0, 15873.4, 0, 1266.2, QRectF(1240, 0, 1240, 1169)},
        {"gain of 0.03808", 0, 0.03808, -12.5, 355.3, QRectF(0, 0, 1240, 1169)},
        {"dark counts", 987.25, 1012.75, 0, 1650, QRectF(0, 0, 1240, 1169)},
        {"small plot", 0.001, 100000, -1e6, 1e6, QRectF(0, 0, 700, 500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PlotLayout layout =
            layoutPlot(metrics, c.area, QStringLiteral("Title of the plot"), QStringLiteral("tabulated wavelength (nm)"),
                       QStringLiteral("centroid - tabulated (nm)"), c.x0, c.x1, c.y0, c.y1);
        // Three texts are the title and the two axis titles passed in; the other four allow for
        // two tick labels on each axis.
        ASSERT_GE(layout.texts.size(), 3u + 4u);
        for (std::size_t i = 0; i < layout.texts.size(); ++i) {
            EXPECT_TRUE(c.area.contains(layout.texts[i].rect.center())) << layout.texts[i].text.toStdString();
            // Starting at i + 1 compares each pair once and never a text with itself.
            for (std::size_t j = i + 1; j < layout.texts.size(); ++j)
                EXPECT_FALSE(layout.texts[i].rect.intersects(layout.texts[j].rect))
                    << layout.texts[i].text.toStdString() << " and " << layout.texts[j].text.toStdString();
            EXPECT_FALSE(layout.texts[i].rect.intersects(layout.canvas)) << layout.texts[i].text.toStdString();
        }
        for (const NiceAxis *axis : {&layout.x, &layout.y}) {
            EXPECT_GE(axis->ticks.values.size(), 2u);
            // Dividing by the power of ten below the step leaves its leading digit: 0.02 / 0.01 =
            // 2. The 1e-9 matters when the logarithm of a power of ten comes out slightly low,
            // where floor() would drop a decade and give 10 instead of 1.
            const double mantissa = axis->ticks.step / std::pow(10.0, std::floor(std::log10(axis->ticks.step) + 1e-9));
            EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
                << axis->ticks.step;
        }
        // The axes may reach beyond the data to a round value but must not cut any off.
        EXPECT_LE(layout.x.low, c.x0);
        EXPECT_GE(layout.x.high, c.x1);
        EXPECT_LE(layout.y.low, c.y0);
        EXPECT_GE(layout.y.high, c.y1);
    }
}

}  // namespace
