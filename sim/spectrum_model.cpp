/*
 * Simulates what a spectrometer reads, in three stages that run from the fixed to the random. The
 * serial number seeds a generator that gives the bench its pixel gains and hot pixels; the bench
 * and the settings then give a noiseless shape with a noise width per pixel; each spectrum finally
 * draws its noise around that shape, clips, subtracts the dark level and smooths. Averaging is
 * never run read by read: the shape's variances are divided by the number of averages, and the
 * drawn values are rounded to the finer steps an average can take.
 */
#include "spectrum_model.h"

#include "lamp.h"

#include <algorithm>
#include <cmath>

namespace mx7730sim {

namespace {

constexpr double GaussianFwhm = 2.3548200450309493;  // FWHM / sigma
constexpr double MinimumLineFwhmNm = 0.8;            // set by the entrance slit
constexpr double LineFwhmPixels = 2.5;               // set by the pixel pitch
constexpr int DarkReferencePixels = 16;              // optically black pixels behind the mask
constexpr double HotPixelDarkPerMs = 15.0;           // counts per ms: some 20 times a healthy pixel's

double lightCountsPerMs(double wavelengthNm, double lineSigmaNm)
{
    double light = continuumCountsPerMs(wavelengthNm);
    std::size_t count = 0;
    const EmissionLine *lines = emissionLines(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double offset = (wavelengthNm - lines[k].wavelengthNm) / lineSigmaNm;
        // At 6 sigma the exponential is down to exp(-18), about 1.5e-8 of the peak, so leaving it
        // out changes nothing visible and spares the call for distant lines.
        if (std::abs(offset) < 6.0)
            light += lines[k].peakCountsPerMs * std::exp(-0.5 * offset * offset);
    }
    return light * detectorResponse(wavelengthNm);
}

}  // namespace

OpticalBench makeOpticalBench(uint8_t detectorCode, uint16_t pixels, const std::string &serial, const Defects &defects)
{
    // std::hash may give other values with another library; this hash is spelled out so that a
    // serial number seeds the same device everywhere.
    uint64_t serialHash = 1469598103934665603ull;   // FNV-1a
    for (unsigned char c : serial)
        serialHash = (serialHash ^ c) * 1099511628211ull;
    OpticalBench bench;
    bench.detectorCode = detectorCode;
    bench.pixels = pixels;
    bench.wavelengths = factoryWavelengthPolynomial(pixels);
    bench.pixelGain.resize(pixels);
    // The order of draws is part of a device's identity: the gains come first, so they stay the
    // same whether or not hot pixels are drawn after them.
    NoiseSource source(serialHash);
    for (float &gain : bench.pixelGain)
        gain = static_cast<float>(1.0 + 0.01 * source.gaussian());
    // The light lands `shift` further up than the record's polynomial says.
    bench.wavelengths[0] -= defects.wavelengthShiftNm;
    bench.nonlinearity = defects.nonlinearityPercent / 100.0;
    if (defects.hotPixels > 0 && pixels > 0) {
        bench.hotDarkPerMs.assign(pixels, 0.0f);
        // Without this cap the loop would never end once every pixel was hot, since a pixel that
        // is already hot is drawn again.
        const int count = std::min<int>(defects.hotPixels, pixels);
        for (int placed = 0; placed < count;) {
            float &hot = bench.hotDarkPerMs[source.next() % pixels];
            if (hot > 0.0f)
                continue;
            hot = static_cast<float>(HotPixelDarkPerMs * (1.0 + 0.5 * std::abs(source.gaussian())));
            ++placed;
        }
    }
    return bench;
}

SpectrumShape prepareShape(const OpticalBench &bench, const ShapeSettings &settings)
{
    const DetectorTraits &traits = detectorTraits(bench.detectorCode);
    SpectrumShape shape;
    shape.startPixel = settings.startPixel;
    shape.smoothPixels = settings.smoothPixels;
    shape.nonlinearity = bench.nonlinearity;
    const double t = settings.integrationMs;
    // An average count of 0 is taken as 1, because the variances below are divided by it.
    const double averages = std::max<uint32_t>(settings.averages, 1);
    shape.levels = averages;

    const double darkCurrent = traits.darkCurrentPerMs * t;
    shape.darkLevel = traits.darkOffsetCounts + darkCurrent;
    if (settings.darkCorrection) {
        shape.darkSubtracted = shape.darkLevel * settings.darkPercent / 100.0;
        // The dark level is estimated from 16 pixels in each averaged read, so its noise falls
        // with the square root of both: with 4 averages, sqrt(64) leaves an eighth of the read
        // noise.
        shape.darkEstimateSigma =
            traits.readNoiseCounts / std::sqrt(averages * DarkReferencePixels) * settings.darkPercent / 100.0;
    }

    // Both ends are inclusive: 100 to 199 gives 100 pixels. A reversed range or one past the last
    // pixel gives an empty shape, which keeps the indexing below within the bench's arrays.
    const std::size_t n = settings.stopPixel >= settings.startPixel && settings.stopPixel < bench.pixels
                              ? std::size_t(settings.stopPixel - settings.startPixel) + 1
                              : 0;
    shape.signal.resize(n);
    shape.sigma.resize(n);
    const double last = bench.pixels > 1 ? bench.pixels - 1.0 : 1.0;
    const double dispersion =
        (wavelengthAt(bench.wavelengths, last) - wavelengthAt(bench.wavelengths, 0.0)) / last;
    // The wider of slit and pixels decides the line width: at 0.2 nm per pixel 2.5 pixels are 0.5
    // nm and the slit's 0.8 nm wins, at 0.4 nm per pixel the pixels win with 1.0 nm.
    const double lineSigma = std::max(MinimumLineFwhmNm, LineFwhmPixels * dispersion) / GaussianFwhm;
    const double readVariance = traits.readNoiseCounts * traits.readNoiseCounts;
    shape.darkSigma = std::sqrt((readVariance + darkCurrent * traits.countsPerElectron) / averages);

    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t pixel = settings.startPixel + j;
        const double wavelength = wavelengthAt(bench.wavelengths, static_cast<double>(pixel));
        const double light = t * bench.pixelGain[pixel] * lightCountsPerMs(wavelength, lineSigma);
        shape.signal[j] = light;
        // Shot noise in electrons has a variance equal to their number; in counts that becomes the
        // signal times the counts per electron.
        const double shot = (light + darkCurrent) * traits.countsPerElectron;
        shape.sigma[j] = std::sqrt((readVariance + shot) / averages);
    }
    // Kept apart from darkLevel, so the dark correction does not remove it and hot pixels still
    // stand out in a corrected spectrum.
    if (!bench.hotDarkPerMs.empty()) {
        shape.hotDark.resize(n);
        for (std::size_t j = 0; j < n; ++j)
            shape.hotDark[j] = bench.hotDarkPerMs[settings.startPixel + j] * t;
    }
    return shape;
}

void synthesize(const SpectrumShape &shape, double lagFraction, NoiseSource &noise, Spectrum &out, bool shutterClosed)
{
    const std::size_t n = shape.size();
    out.counts.resize(n);
    out.saturated.resize(n);
    // A lag of 0.02 gives 1.02 times the light with the shutter open and 0.02 times with it
    // closed.
    const double gain = (shutterClosed ? 0.0 : 1.0) + lagFraction;
    const bool hot = !shape.hotDark.empty();
    // The loss grows with the square of the light: with a nonlinearity of 0.02, light at full
    // scale loses 2 %, light at half scale 1 %.
    const double compression = shape.nonlinearity / SaturationCounts;
    // One draw for the whole spectrum, as an error in the dark estimate shifts all pixels alike.
    // It is drawn even without dark correction, when both terms are 0, so the setting does not
    // change the noise the pixels get.
    const double dark = shape.darkSubtracted + shape.darkEstimateSigma * noise.gaussian();
    const double levels = shape.levels;
    const double step = 1.0 / levels;
    constexpr double Full = SaturationCounts;

    for (std::size_t j = 0; j < n; ++j) {
        const double sigma = shutterClosed ? shape.darkSigma : shape.sigma[j];
        double light = shape.signal[j] * gain;
        if (compression != 0.0)
            light *= 1.0 - compression * light;
        double raw = shape.darkLevel + light + sigma * noise.gaussian();
        if (hot)
            raw += shape.hotDark[j];
        // The converter clips at both ends; a clipped high value is what saturation means.
        // Clipped first, the value is not negative and rounds by truncation.
        const double clipped = std::clamp(raw, 0.0, Full);
        // Rounds to the nearest 1/levels: with 4 averages, 100.30 becomes 401.7, truncated to 401,
        // which reads 100.25.
        const double read = static_cast<double>(static_cast<int64_t>(clipped * levels + 0.5)) * step;
        // Judged before the dark level is subtracted, since afterwards a clipped pixel can lie
        // well below full scale.
        out.saturated[j] = read >= Full ? 1 : 0;
        out.counts[j] = read - dark;
    }

    if (shape.smoothPixels == 0 || n < 2)
        return;
    // Moving average over [j - k, j + k], cut off at the ends of the range.
    const std::size_t k = shape.smoothPixels;
    // Running sums make each average a single subtraction whatever the width, and allow counts to
    // be overwritten in place. The buffer keeps its memory between spectra, one per thread.
    thread_local std::vector<double> prefix;
    prefix.assign(n + 1, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        prefix[j + 1] = prefix[j] + out.counts[j];
    for (std::size_t j = 0; j < n; ++j) {
        // Compared before subtracting because the indexes are unsigned. With k = 2 and 5 pixels,
        // pixel 0 averages pixels 0 to 2 and pixel 2 all five.
        const std::size_t lo = j > k ? j - k : 0;
        const std::size_t hi = std::min(n - 1, j + k);
        out.counts[j] = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
    }
}

}  // namespace mx7730sim
