/*
 * Checks the statistics that `FigureAccumulator` gives for one group of samples. For each case in
 * a table, a fresh accumulator takes the samples one by one, with the case's limit and bound
 * passed on every `add`, and the result is read once at the end. Cpk is expected as the distance
 * from mean to limit over three standard deviations, and absent without a limit or spread. Yield
 * is the passed share of all samples, measured or not.
 */
#include "results/figure_statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Sample {
    std::optional<double> value;
    // Set by each case and handed on as it is; the test does not work it out from value and limit.
    bool pass;
};

TEST(FigureStatisticsTest, TableOfCases)
{
    struct Case {
        const char *what;
        std::vector<Sample> samples;
        std::optional<double> limit;
        const char *bound;
        int count, measured;
        double mean, standardDeviation, minimum, maximum;
        std::optional<double> cpk;
        double yield;
    } cases[] = {
        // mean 2, sample standard deviation 1; (5 - 2) / 3 = 1
        {"at most", {{1.0, true}, {2.0, true}, {3.0, true}}, 5.0, "at most", 3, 3, 2, 1, 1, 3, 1.0, 1.0},
        // (2 - 0.5) / 3 = 0.5, one of three below the limit fails
        {"at least", {{1.0, true}, {2.0, true}, {3.0, true}}, 0.5, "at least", 3, 3, 2, 1, 1, 3, 0.5, 1.0},
        {"beyond the limit gives a negative Cpk", {{1.0, false}, {2.0, false}, {3.0, false}}, -1.0, "at most", 3, 3, 2, 1, 1, 3, -1.0, 0.0},
        {"not measured counts, fails, and stays out of the mean", {{1.0, true}, {std::nullopt, false}, {3.0, true}}, 4.0, "at most", 3, 2, 2, std::sqrt(2.0), 1, 3, 2.0 / (3 * std::sqrt(2.0)), 2.0 / 3},
        {"no limit, no Cpk", {{1.0, true}, {3.0, true}}, std::nullopt, "", 2, 2, 2, std::sqrt(2.0), 1, 3, std::nullopt, 1.0},
        {"no spread, no Cpk", {{2.0, true}, {2.0, true}}, 3.0, "at most", 2, 2, 2, 0, 2, 2, std::nullopt, 1.0},
        {"one figure", {{7.0, true}}, 8.0, "at most", 1, 1, 7, 0, 7, 7, std::nullopt, 1.0},
        {"none measured", {{std::nullopt, false}}, 8.0, "at most", 1, 0, 0, 0, 0, 0, std::nullopt, 0.0},
        {"nothing", {}, 8.0, "at most", 0, 0, 0, 0, 0, 0, std::nullopt, 0.0},
        // Welford's sums keep a small spread on a large offset.
        {"large offset", {{1e9 + 1, true}, {1e9 + 2, true}, {1e9 + 3, true}}, 1e9 + 5, "at most", 3, 3, 1e9 + 2, 1, 1e9 + 1, 1e9 + 3, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        FigureAccumulator accumulator(QStringLiteral("g"));
        for (const Sample &sample : c.samples)
            accumulator.add(sample.value, sample.pass, c.limit, QString::fromLatin1(c.bound));
        const FigureStatistics result = accumulator.result();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(result.group, QStringLiteral("g"));
        EXPECT_EQ(result.count, c.count);
        EXPECT_EQ(result.measured, c.measured);
        // Near 1e9 neighbouring doubles lie about 1.2e-7 apart, so for the large offset this
        // tolerance demands the exact mean.
        EXPECT_NEAR(result.mean, c.mean, 1e-9);
        EXPECT_NEAR(result.standardDeviation, c.standardDeviation, 1e-9);
        // Compared exactly, since the extremes are sample values themselves, or 0 when none was
        // measured.
        EXPECT_EQ(result.minimum, c.minimum);
        EXPECT_EQ(result.maximum, c.maximum);
        // Stops the test on a mismatch, so that the result's Cpk is not dereferenced below when it
        // is empty.
        ASSERT_EQ(result.cpk.has_value(), c.cpk.has_value());
        if (c.cpk) {
            EXPECT_NEAR(*result.cpk, *c.cpk, 1e-9);
        }
        EXPECT_NEAR(result.yield, c.yield, 1e-12);
    }
}

}  // namespace
