/*
 * Clips a pixel range to what can be drawn and keeps the drawn spectrum while the next one is
 * fetched. show() takes the buffers and sets the range; view() and relabel() work from what it
 * stored. The views point into these members, so a later show() or relabel() makes older ones
 * stale.
 */
#include "spectrum/spectrum_plot.h"

#include <algorithm>

SpectrumPlotRange spectrumPlotRange(uint16_t start, uint16_t stop, std::size_t bufferLength,
                                    std::size_t wavelengthCount)
{
    // Start 10 and stop 5 give 65531, read as -5, so nothing is drawn; a span above 32767 also
    // turns negative.
    const auto last = static_cast<int16_t>(static_cast<uint16_t>(stop - start));
    if (last < 0 || start >= wavelengthCount)
        return {start, 0};
    const std::size_t wanted = std::size_t(last) + 1;
    return {start, std::min({wanted, bufferLength, wavelengthCount - start})};
}

SeriesView ShownSpectrum::show(uint16_t start, uint16_t stop, const std::vector<double> &wavelengths,
                               std::vector<double> &spectrum, std::vector<uint8_t> &saturated)
{
    // Sized like the fetch buffers before the swap, so that these keep their lengths; the size
    // changes only when the buffers do, so a running measurement allocates nothing.
    m_spectrum.resize(spectrum.size());
    m_saturated.resize(saturated.size());
    m_spectrum.swap(spectrum);
    m_saturated.swap(saturated);
    if (!m_wavelengths || *m_wavelengths != wavelengths)
        m_wavelengths = std::make_shared<const std::vector<double>>(wavelengths);
    m_range = spectrumPlotRange(start, stop, std::min(m_spectrum.size(), m_saturated.size()),
                                m_wavelengths->size());
    return view();
}

SeriesView ShownSpectrum::view() const
{
    if (m_range.count == 0)
        return {};
    // Only the wavelengths are indexed by pixel; element 0 of the values already belongs to pixel
    // start.
    return {m_wavelengths->data() + m_range.start, m_spectrum.data(), m_saturated.data(), m_range.count,
            m_range.start};
}

SeriesView ShownSpectrum::relabel(const std::vector<double> &wavelengths)
{
    m_wavelengths = std::make_shared<const std::vector<double>>(wavelengths);
    // An empty range stays empty: count 0 puts the stop one below the start, which makes last -1.
    m_range = spectrumPlotRange(uint16_t(m_range.start), uint16_t(m_range.start + m_range.count - 1),
                                std::min(m_spectrum.size(), m_saturated.size()), m_wavelengths->size());
    return view();
}
