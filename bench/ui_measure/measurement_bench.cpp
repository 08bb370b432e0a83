// What one MeasurementReadyMessage costs the main window: fetching the spectrum and its
// saturation flags from the (scripted) library, the statistics, the plot and its immediate repaint,
// on a window shown on the offscreen platform. A run delivers up to several hundred spectra a
// second, so with the graph on one spectrum should stay well under a millisecond.
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.
#include "chart_widget.h"
#include "fake_mx7730.h"
#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A main window with a device of `pixels` pixels activated and an endless run over all of them
// started; the library hands out the same lamp-like spectrum, partly saturated, for every message.
std::unique_ptr<MainWindow> measuringWindow(uint16_t pixels, bool graphDisabled)
{
    fake::reset();
    fake::Library &lib = fake::library();
    lib.pixelCount = pixels;
    lib.wavelengths.resize(pixels);
    std::vector<double> spectrum(pixels);
    lib.saturation.assign(pixels, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        lib.wavelengths[i] = 200.0 + 800.0 * double(i) / pixels;
        const double y = 900.0 + 30000.0 * std::exp(-std::pow((double(i) - pixels / 3.0) / 20.0, 2))
                         + double(i * 7919 % 97) * 3.0;
        spectrum[i] = std::min(y, 16383.0);
        lib.saturation[i] = y >= 16383.0;
    }
    lib.scopeData.push_back({0, spectrum});
    lib.repeatLastScopeData = true;
    fake::parameterFields().StandAlone.Meas.StopPixel = uint16_t(pixels - 1);
    lib.devices = {fake::identity("SN1", StatusAvailable)};

    auto form = std::make_unique<MainWindow>();
    form->show();
    form->btnCommunication->click();
    form->sgShowList->setCurrentCell(0, 0);
    form->btnActivate->click();
    form->chkDisableGraph->setChecked(graphDisabled);
    form->btnStartMeasurement->click();
    QApplication::processEvents();
    return form;
}

void spectrumMessage(benchmark::State &state)
{
    const auto pixels = uint16_t(state.range(0));
    const bool graphDisabled = state.range(1) != 0;
    const std::unique_ptr<MainWindow> form = measuringWindow(pixels, graphDisabled);
    if (form->Chart1->series()->count() != 0 || form->session().run().ScanCount != 0) {
        state.SkipWithError("the run did not start clean");
        return;
    }
    uint32_t timeStamp = 0;
    for (auto _ : state) {
        fake::library().scopeData.front().timeStamp = timeStamp += 2000;
        form->session().OnMeasurementReady(0);
        if (fake::library().calls.size() > 4096)
            fake::library().calls.clear();   // the fake's call log would grow without bound
    }
    const auto expectedPoints = graphDisabled ? 0 : qsizetype(pixels);
    if (form->Chart1->series()->count() != expectedPoints)
        state.SkipWithError("the spectrum was not drawn as expected");
    state.counters["pixels"] = pixels;
}

BENCHMARK(spectrumMessage)
    ->ArgNames({"pixels", "graphOff"})
    ->Args({2048, 0})
    ->Args({3648, 0})
    ->Args({2048, 1})
    ->Args({3648, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
