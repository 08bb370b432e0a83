#include "acceptance/check_verdict.h"

#include <cmath>

CheckVerdict verdictOf(const CheckResult &result)
{
    const Figure *headline = result.headline();
    if (!headline || std::isnan(headline->value))
        return CheckVerdict::NotMeasured;
    return result.pass() ? CheckVerdict::Pass : CheckVerdict::Fail;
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
