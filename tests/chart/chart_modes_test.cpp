// The chart in a mode other than counts: an automatic left axis with its title, held traces in
// their colours with a legend, and both in the exports.
#include "chart_widget.h"
#include "special_values.h"
#include "spectrum/spectrum_export.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

struct Line {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;
    std::size_t firstPixel = 0;
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size(), firstPixel}; }
};

Line line(std::vector<double> y, std::size_t firstPixel = 0)
{
    Line l;
    for (std::size_t i = 0; i < y.size(); ++i)
        l.x.push_back(500.0 + double(firstPixel + i));
    l.y = std::move(y);
    l.saturated.assign(l.y.size(), 0);
    l.firstPixel = firstPixel;
    return l;
}

int pixelsOf(const QImage &image, QColor colour)
{
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++found;
    return found;
}

TEST(ChartModes, AnAutomaticLeftAxisFollowsTheFiniteValuesRoundedToItsTicks)
{
    ChartWidget chart;
    chart.resize(600, 400);
    const Line live = line({0.12, special_values::nan, 0.87, 0.5});
    chart.series()->setView(live.view());
    // Counts as the chart starts: fixed.
    EXPECT_FALSE(chart.isLeftAxisAutomatic());
    EXPECT_EQ(chart.visibleLeftMinimum(), -100.0);
    EXPECT_EQ(chart.visibleLeftMaximum(), 16500.0);

    chart.setLeftAxisAutomatic();
    EXPECT_NEAR(chart.visibleLeftMinimum(), 0.0, 1e-12);
    EXPECT_NEAR(chart.visibleLeftMaximum(), 1.0, 1e-12);

    // A held trace higher up widens it.
    const Line held = line({2.3, 2.4, 2.5, 2.6});
    chart.setOverlays({{held.view(), QColor(0, 160, 0), QStringLiteral("held")}}, QStringLiteral("live"));
    EXPECT_NEAR(chart.visibleLeftMaximum(), 3.0, 1e-12);

    chart.setLeftAxisRange(-1, 2);
    EXPECT_EQ(chart.visibleLeftMinimum(), -1.0);
    EXPECT_EQ(chart.visibleLeftMaximum(), 2.0);
}

TEST(ChartModes, HeldTracesAreDrawnInTheirColoursOnScreenAndInPictures)
{
    ChartWidget chart;
    chart.resize(600, 400);
    const Line live = line({0.2, 0.3, 0.2, 0.3, 0.2});
    const Line held = line({0.6, 0.7, 0.6, 0.7, 0.6});
    chart.series()->setView(live.view());
    chart.setLeftAxisAutomatic();
    const QColor green(0, 160, 0);
    QImage screen(chart.size(), QImage::Format_RGB32);
    chart.render(&screen);
    EXPECT_EQ(pixelsOf(screen, green), 0);

    chart.setOverlays({{held.view(), green, QStringLiteral("12:00:00")}}, QStringLiteral("live"));
    chart.render(&screen);
    // The line and the legend's swatch.
    EXPECT_GT(pixelsOf(screen, green), 100);
    EXPECT_GT(pixelsOf(chart.picture(QSize(800, 500)), green), 100);

    chart.setOverlays({}, QString());
    chart.render(&screen);
    EXPECT_EQ(pixelsOf(screen, green), 0);
}

TEST(ChartModes, PeakLabelsNeverOverlapOneAnotherOrTheLegend)
{
    ChartWidget chart;
    chart.resize(600, 400);
    std::vector<double> y(100, 0.1);
    const Line live = line(y);
    const Line held = line(std::vector<double>(100, 0.05));
    chart.series()->setView(live.view());
    chart.setLeftAxisRange(0.0, 1.0);
    chart.setOverlays({{held.view(), QColor(0, 160, 0), QStringLiteral("held at 12:00:00")}}, QStringLiteral("live"));
    // Crowded lines of about one height around 550 nm, highest second; one alone at 510 nm; one
    // under the legend.
    chart.setPeakLabels({{550.0, 0.60, QStringLiteral("550.00")},
                         {551.0, 0.62, QStringLiteral("551.00")},
                         {552.5, 0.61, QStringLiteral("552.50")},
                         {510.0, 0.5, QStringLiteral("510.00")},
                         {598.0, 0.97, QStringLiteral("598.00")}});
    QImage screen(chart.size(), QImage::Format_RGB32);
    chart.render(&screen);
    const std::vector<QRectF> &boxes = chart.drawnPeakLabelBoxes();
    ASSERT_EQ(boxes.size(), 5u);
    const QRectF legend = chart.drawnLegendBox();
    ASSERT_FALSE(legend.isEmpty());
    // The highest of the crowd and the lone line are labelled; the others and the one the legend
    // would cover are left out, and stay in the list.
    const bool expected[] = {false, true, false, true, false};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(!boxes[i].isEmpty(), expected[i]) << i;
        EXPECT_FALSE(boxes[i].intersects(legend)) << i;
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(!boxes[i].isEmpty() && boxes[i].intersects(boxes[j])) << i << " " << j;
    }
    EXPECT_EQ(chart.peakLabels().size(), 5u);

    // Without the legend the line at the right end is labelled.
    chart.setOverlays({}, QString());
    chart.render(&screen);
    EXPECT_FALSE(chart.drawnPeakLabelBoxes()[4].isEmpty());
}

TEST(ChartModes, HeldSpectraAreColumnsOfTheCsvAtThePixelsTheyShare)
{
    const Line live = line({1.5, 2.5, std::numeric_limits<double>::quiet_NaN()}, 10);
    const Line held = line({7, std::numeric_limits<double>::quiet_NaN(), 9}, 11);
    SpectrumInfo absorbance;
    absorbance.mode = QStringLiteral("Absorbance");
    absorbance.valueColumn = QStringLiteral("absorbance");
    const QString csv = spectrumCsv(live.view(), absorbance, {{QStringLiteral("held_1"), QStringLiteral("10:00:00, 100 ms"), held.view()}});
    EXPECT_TRUE(csv.contains(QStringLiteral("# mode: Absorbance\n# held_1: 10:00:00, 100 ms\n")));
    EXPECT_TRUE(csv.endsWith(QStringLiteral("pixel,wavelength_nm,absorbance,saturated,held_1\n"
                                            "10,510.0000,1.5,0,\n"
                                            "11,511.0000,2.5,0,7\n"
                                            "12,512.0000,,0,\n")))
        << csv.toStdString();
    // Without a mode, the file is the one counts give.
    EXPECT_EQ(spectrumCsv(live.view(), {}, {}), spectrumCsv(live.view(), {}));
    EXPECT_FALSE(spectrumCsv(live.view(), {}).contains(QStringLiteral("# mode")));
}

} // namespace
