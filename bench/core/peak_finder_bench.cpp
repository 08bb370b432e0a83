// The peak list's search on a 3648-point spectrum: a few lines on a quiet baseline, and the worst
// case the live chart meets, an absorbance of the lamp against itself (noise only, a top every
// few points), at the peak list's default thresholds (5 % of the highest point, 1 nm apart).
#include "spectrum/peak_finder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Spectrum {
    std::vector<double> x, y;
    SeriesView view() const { return {x.data(), y.data(), nullptr, x.size()}; }
};

Spectrum makeSpectrum(bool noiseOnly)
{
    Spectrum s;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, noiseOnly ? 0.01 : 5.0);
    for (int i = 0; i < 3648; ++i) {
        const double nm = 200.0 + 0.25 * i;
        double value = noiseOnly ? 0.0 : 1000.0;
        if (!noiseOnly)
            for (const double centre : {404.66, 435.83, 546.07, 576.96, 578.97, 696.54, 763.51, 811.53})
                value += 20000.0 * std::exp(-0.5 * std::pow((nm - centre) / 0.4, 2));
        s.x.push_back(nm);
        s.y.push_back(value + noise(random));
    }
    return s;
}

void findPeaksOn(benchmark::State &state, bool noiseOnly)
{
    const Spectrum spectrum = makeSpectrum(noiseOnly);
    const PeakSearch search{0.0, 0.05, 1.0};
    std::size_t found = 0;
    for (auto _ : state) {
        const auto peaks = findPeaks(spectrum.view(), search);
        found = peaks.size();
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = double(found);
}

}  // namespace

BENCHMARK_CAPTURE(findPeaksOn, lines, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(findPeaksOn, noise, true)->Unit(benchmark::kMicrosecond);
