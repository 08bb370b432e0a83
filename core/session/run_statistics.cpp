/*
 * Turns raw counter differences into display texts; only RamIntervalMean keeps state between
 * calls.
 */
#include "session/run_statistics.h"

#include "text/number_format.h"
#include "text/text_conversion.h"

QString wholeSecondsText(uint32_t elapsedMs)
{
    return formatInteger(roundHalfEven(static_cast<long double>(elapsedMs) / 1000));
}

QString averageScanTimeText(uint32_t elapsedMs, uint32_t scanCount)
{
    return formatFixed(double(elapsedMs) / double(scanCount), 7, 2);
}

QString scanIntervalText(uint32_t timeStampDifference)
{
    return formatFixed(double(timeStampDifference) / 100, 7, 2);
}

bool RamIntervalMean::add(uint32_t index, uint32_t timeStampDifference)
{
    if (index < 2)
        return false;
    const double interval = double(timeStampDifference) / 100;
    // Weights the old mean by the intervals already in it: at index 3, mean 10 and interval 13
    // give (1 * 10 + 13) / 2 = 11.5. At index 2 the weight is 0, so any earlier mean drops out.
    m_mean = (double(index - 2) * m_mean + interval) / double(index - 1);
    return true;
}

QString RamIntervalMean::text() const
{
    return formatFixed(m_mean, 7, 3);
}
