// A check's verdict, the one text every front end shows for it.
#include "acceptance/check_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// As a value it stands for a figure that was not measured, as a limit for a figure that has none:
// figure(5, NaN) still passes.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The bound keeps its default, an upper limit that the value may reach: figure(0, 0) passes and
// figure(3, 2) fails. A case that needs a lower limit changes the bound on the copy it gets.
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
    // A failure outranks a missing figure wherever it stands in the list, and a missing figure
    // outranks a pass. So {NaN, 3 over 2} is a FAIL, while {NaN, 1 of 2} is not measured. An empty
    // list must not pass merely because nothing in it failed.
    const Case cases[] = {
        {"every figure within its limit", {figure(1, 2), figure(5, NaN)}, CheckVerdict::Pass, "pass"},
        {"a figure beyond its limit", {figure(3, 2)}, CheckVerdict::Fail, "FAIL"},
        {"a later figure not measured", {figure(1, 2), figure(NaN, 2)}, CheckVerdict::NotMeasured, "not measured"},
        {"one figure not measured, another past its limit", {figure(NaN, 2), figure(3, 2)}, CheckVerdict::Fail, "FAIL"},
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

// The figure a check is shown by is the one that failed, the furthest past its limit of several.
TEST(CheckVerdict, HeadlineIsTheFailingFigure)
{
    struct Case {
        const char *name;
        std::vector<Figure> figures;
        int headline;
    };
    // With a lower limit the sense turns round: 3 fails here because it is below 5, though it
    // would pass as an upper limit.
    Figure atLeast = figure(3, 5);
    atLeast.bound = Figure::Bound::AtLeast;
    // How far a figure is past its limit counts in proportion, not as a difference. 30 over a
    // limit of 2 is 28 too much but 15 times the limit, and 1 over a limit of 0 still comes before
    // it, since no ratio can be formed. Without a failing figure the first one is shown, even when
    // it was not measured.
    const Case cases[] = {
        {"all pass: the first", {figure(1, 2), figure(0, 0)}, 0},
        {"a later one fails", {figure(5.989, 15), figure(5, 0)}, 1},
        {"two fail: the furthest past", {figure(2.2, 2), figure(4, 2), figure(NaN, 1)}, 1},
        {"a limit of 0 exceeded is furthest", {figure(30, 2), figure(1, 0)}, 1},
        {"at least", {figure(1, 2), atLeast}, 1},
        {"not measured is not failing", {figure(NaN, 2), figure(1, 2)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckResult result;
        result.figures = c.figures;
        // The headline is a pointer into the result's own figures, so subtracting their start
        // gives its index. That holds only for a non-null pointer, hence the assertion that ends
        // the test first.
        ASSERT_NE(result.headline(), nullptr);
        EXPECT_EQ(result.headline() - result.figures.data(), c.headline);
    }
}

TEST(CheckVerdict, RunFailsOnAFailureAndIsIncompleteOnWhatWasNotMeasured)
{
    const auto check = [](std::vector<Figure> figures) {
        CheckResult result;
        result.id = QStringLiteral("dark");
        result.figures = std::move(figures);
        return result;
    };
    struct Case {
        const char *name;
        std::vector<CheckResult> checks;
        bool stopped;
        RunVerdict verdict;
        const char *text;
    };
    // The run follows the same order as a single check: one failure decides it, even beside an
    // unmeasured check. A stop makes it incomplete although the checks it did reach passed, and so
    // does a report without checks.
    const Case cases[] = {
        {"all pass", {check({figure(1, 2)}), check({figure(0, 0)})}, false, RunVerdict::Pass, "pass"},
        {"one fails", {check({figure(1, 2)}), check({figure(3, 2)})}, false, RunVerdict::Fail, "fail"},
        {"one not measured", {check({figure(1, 2)}), check({})}, false, RunVerdict::Incomplete, "incomplete"},
        {"one not measured, one fails", {check({figure(3, 2)}), check({})}, false, RunVerdict::Fail, "fail"},
        {"stopped after passing checks", {check({figure(1, 2)})}, true, RunVerdict::Incomplete, "incomplete"},
        {"no checks", {}, false, RunVerdict::Incomplete, "incomplete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AcceptanceReport report;
        report.checks = c.checks;
        report.stopped = c.stopped;
        EXPECT_EQ(verdictOf(report), c.verdict);
        EXPECT_EQ(verdictJsonText(verdictOf(report)), QString::fromUtf8(c.text));
        // The displayed word is the JSON word in capitals, so one column of the table covers both.
        EXPECT_EQ(verdictText(verdictOf(report)), QString::fromUtf8(c.text).toUpper());
        EXPECT_EQ(report.pass(), c.verdict == RunVerdict::Pass);
    }
}

} // namespace
