#include "results/figure_statistics.h"

#include <algorithm>
#include <cmath>

void FigureAccumulator::add(std::optional<double> value, bool pass, std::optional<double> limit, const QString &bound)
{
    ++m_sums.count;
    if (pass)
        ++m_sums.passes;
    m_sums.limit = limit;
    m_sums.bound = bound;
    if (!value || !std::isfinite(*value))
        return;
    const double x = *value;
    if (m_sums.measured == 0) {
        m_sums.shift = x;
        m_sums.minimum = m_sums.maximum = x;
    }
    ++m_sums.measured;
    m_sums.minimum = std::min(m_sums.minimum, x);
    m_sums.maximum = std::max(m_sums.maximum, x);
    m_sums.sum += x - m_sums.shift;
    m_sums.sumOfSquares += (x - m_sums.shift) * (x - m_sums.shift);
}

FigureStatistics statisticsOf(const FigureSums &sums)
{
    FigureStatistics statistics;
    statistics.group = sums.group;
    statistics.count = sums.count;
    statistics.measured = sums.measured;
    statistics.yield = sums.count > 0 ? double(sums.passes) / sums.count : 0.0;
    if (sums.measured == 0)
        return statistics;
    const double n = sums.measured;
    statistics.mean = sums.shift + sums.sum / n;
    statistics.minimum = sums.minimum;
    statistics.maximum = sums.maximum;
    // The sample's standard deviation: the runs are a sample of what the line makes. Rounding
    // can leave the squares a hair below zero.
    const double squares = std::max(0.0, sums.sumOfSquares - sums.sum * sums.sum / n);
    statistics.standardDeviation = sums.measured > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
    // One-sided: the distance from the mean to the one limit, in three standard deviations.
    if (sums.limit && statistics.standardDeviation > 0) {
        const double margin = sums.bound == QLatin1String("at least") ? statistics.mean - *sums.limit : *sums.limit - statistics.mean;
        statistics.cpk = margin / (3 * statistics.standardDeviation);
    }
    return statistics;
}
