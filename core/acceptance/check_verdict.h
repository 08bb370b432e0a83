// A check's verdict as every front end shows it: the acceptance window, the command line and the
// report's PDF say the same of the same result.
#pragma once

#include "acceptance/check_result.h"

#include <QString>

enum class CheckVerdict { Pass, Fail, NotMeasured };

// A check without its own figure measured was not measured; one with it passes or fails.
CheckVerdict verdictOf(const CheckResult &result);

// "pass", "FAIL", "not measured".
QString verdictText(CheckVerdict verdict);
inline QString verdictText(const CheckResult &result) { return verdictText(verdictOf(result)); }
