// The statistics of one figure over many runs: count, mean, standard deviation, extremes, the
// process capability against the figure's limit (Cpk), and the share of runs in which it passed.
#pragma once

#include <QString>

#include <optional>
#include <utility>

struct FigureStatistics {
    QString group;
    int count = 0;                 // figures, measured or not
    int measured = 0;
    double mean = 0, standardDeviation = 0, minimum = 0, maximum = 0;
    std::optional<double> cpk;     // none: no limit, or no spread to judge it by
    double yield = 0;              // passes / count
};

// What the statistics are made from, as a database sums them up: the sums of the measured values
// less a shift near them (one of the values), which keeps a small spread on a large value exact.
struct FigureSums {
    QString group;
    int count = 0, measured = 0, passes = 0;
    double shift = 0, sum = 0, sumOfSquares = 0, minimum = 0, maximum = 0;
    std::optional<double> limit;   // the limit the figure is judged by
    QString bound;                 // "at most", "at least"
};

FigureStatistics statisticsOf(const FigureSums &sums);

// The sums gathered one figure at a time.
class FigureAccumulator {
public:
    explicit FigureAccumulator(QString group = {}) { m_sums.group = std::move(group); }
    void add(std::optional<double> value, bool pass, std::optional<double> limit, const QString &bound);
    FigureStatistics result() const { return statisticsOf(m_sums); }

private:
    FigureSums m_sums;
};
