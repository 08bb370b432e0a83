// How long the spectrum chart takes to take in and to paint one spectrum. The whole program has
// about a millisecond per spectrum; the chart's paint should use well under half of it.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.
#include "chart_widget.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kFirstWavelength = 341.3;
constexpr double kLastWavelength = 1052.8;
constexpr double kSaturation = 16383.0;

struct Spectrum {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<uint8_t> saturated;

    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size()}; }
};

// A lamp-like spectrum with some noise: a broad background and one strong line, which is cut off
// at the detector's limit (drawn red) when `saturated` is set.
Spectrum makeSpectrum(int points, bool saturated)
{
    Spectrum s;
    const double peak = saturated ? 22000.0 : 15000.0;
    for (int i = 0; i < points; ++i) {
        const double x = kFirstWavelength + (kLastWavelength - kFirstWavelength) * i / (points - 1);
        double y = 900.0 + 4000.0 * std::exp(-std::pow((x - 780.0) / 90.0, 2))
                   + peak * std::exp(-std::pow((x - 600.0) / 12.0, 2)) + (i * 7919 % 97) * 3.0;
        const bool isSaturated = y >= kSaturation;
        if (isSaturated)
            y = kSaturation;
        s.x.push_back(x);
        s.y.push_back(y);
        s.saturated.push_back(isSaturated ? 1 : 0);
    }
    return s;
}

void paintSpectrum(benchmark::State &state)
{
    ChartWidget chart;
    chart.resize(700, 420);
    chart.setBottomAxisRange(kFirstWavelength, kLastWavelength);
    const Spectrum s = makeSpectrum(int(state.range(0)), state.range(1) != 0);
    chart.series()->setView(s.view());
    QImage image(chart.size(), QImage::Format_RGB32);
    const QWidget::RenderFlags onlyTheChart(QWidget::DrawChildren);
    for (auto _ : state) {
        chart.render(&image, QPoint(), QRegion(), onlyTheChart);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintSpectrum)
    ->ArgsProduct({{2048, 3648}, {0, 1}})
    ->ArgNames({"points", "saturated"})
    ->Unit(benchmark::kMicrosecond);

void takeSpectrum(benchmark::State &state)
{
    ChartWidget chart;
    const Spectrum s = makeSpectrum(int(state.range(0)), true);
    for (auto _ : state) {
        chart.series()->setView(s.view());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(takeSpectrum)->Arg(3648)->ArgName("points")->Unit(benchmark::kMicrosecond);

} // namespace
