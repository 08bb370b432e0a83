/*
 * Collects a set number of spectra into one mean: begin() sets how many, add() feeds the averager
 * until they are in, and finish() returns the mean and makes the object inactive again.
 */
#include "spectrum/stored_spectrum_taking.h"

#include <algorithm>

void StoredSpectrumTaking::begin(int count)
{
    m_wanted = std::max(1, count);
    m_averager.reset();
    m_conditions = {};
}

bool StoredSpectrumTaking::add(const double *values, const uint8_t *saturated, std::size_t count,
                               std::size_t firstPixel, const MeasurementSettings *settings)
{
    if (!active())
        return false;
    if (m_averager.count() == 0)
        m_conditions = settings ? conditionsOf(*settings) : SpectrumConditions{};
    // A refused spectrum leaves the count unchanged, so the taking goes on until another one fits.
    m_averager.add(values, saturated, count, firstPixel);
    return m_averager.count() >= m_wanted;
}

StoredSpectrum StoredSpectrumTaking::finish(const std::vector<double> &wavelengths, const QDateTime &taken)
{
    StoredSpectrum mean;
    if (m_averager.count() > 0)
        mean = m_averager.mean(wavelengths, m_conditions, taken);
    m_wanted = 0;
    m_averager.reset();
    return mean;
}
