// A check's verdict, the one text every front end shows for it.
#include "acceptance/check_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Figure figure(double value, double limit)
{
    Figure f;
    f.name = QStringLiteral("figure");
    f.value = value;
    f.limit = limit;
    return f;
}

TEST(CheckVerdict, NotMeasuredIsNeitherPassNorFail)
{
    struct Case {
        const char *name;
        std::vector<Figure> figures;
        CheckVerdict verdict;
        const char *text;
    };
    const Case cases[] = {
        {"every figure within its limit", {figure(1, 2), figure(5, NaN)}, CheckVerdict::Pass, "pass"},
        {"a figure beyond its limit", {figure(3, 2)}, CheckVerdict::Fail, "FAIL"},
        {"a later figure not measured", {figure(1, 2), figure(NaN, 2)}, CheckVerdict::Fail, "FAIL"},
        {"its own figure not measured", {figure(NaN, 2), figure(1, 2)}, CheckVerdict::NotMeasured, "not measured"},
        {"no figures", {}, CheckVerdict::NotMeasured, "not measured"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckResult result;
        result.id = QStringLiteral("dark");
        result.figures = c.figures;
        EXPECT_EQ(verdictOf(result), c.verdict);
        EXPECT_EQ(verdictText(result), QString::fromUtf8(c.text));
    }
}

} // namespace
