/*
 * Turns figures into verdicts in two stages: a check's figures give its verdict, and the checks'
 * verdicts give the run's. In both, a failure outranks a missing measurement, and a pass needs
 * something to have been measured. The text functions build on one another, so the wordings stay
 * in step.
 */
#include "acceptance/check_verdict.h"

#include <algorithm>

CheckVerdict verdictOf(const CheckResult &result)
{
    const auto &figures = result.figures;
    // Failures are looked for first: a check with one figure past its limit and another NaN is
    // Fail, not NotMeasured.
    if (std::any_of(figures.begin(), figures.end(), [](const Figure &figure) { return figure.failed(); }))
        return CheckVerdict::Fail;
    if (figures.empty() || std::any_of(figures.begin(), figures.end(), [](const Figure &figure) { return !figure.measured(); }))
        return CheckVerdict::NotMeasured;
    return CheckVerdict::Pass;
}

QString verdictText(CheckVerdict verdict)
{
    switch (verdict) {
    case CheckVerdict::Pass:
        return QStringLiteral("pass");
    case CheckVerdict::Fail:
        return QStringLiteral("FAIL");
    case CheckVerdict::NotMeasured:
        break;
    }
    return QStringLiteral("not measured");
}

QString verdictJsonText(CheckVerdict verdict)
{
    return verdict == CheckVerdict::Fail ? QStringLiteral("fail") : verdictText(verdict);
}

RunVerdict verdictOf(const AcceptanceReport &report)
{
    // A report without checks starts as incomplete, so an empty run cannot pass.
    bool complete = !report.stopped && !report.checks.empty();
    for (const CheckResult &check : report.checks) {
        const CheckVerdict verdict = verdictOf(check);
        // Returns whatever `complete` says, so a stopped run with a failed check is still Fail.
        if (verdict == CheckVerdict::Fail)
            return RunVerdict::Fail;
        complete = complete && verdict == CheckVerdict::Pass;
    }
    return complete ? RunVerdict::Pass : RunVerdict::Incomplete;
}

QString verdictText(RunVerdict verdict)
{
    return verdictJsonText(verdict).toUpper();
}

QString verdictJsonText(RunVerdict verdict)
{
    switch (verdict) {
    case RunVerdict::Pass:
        return QStringLiteral("pass");
    case RunVerdict::Fail:
        return QStringLiteral("fail");
    case RunVerdict::Incomplete:
        break;
    }
    return QStringLiteral("incomplete");
}
