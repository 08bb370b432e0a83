// The verdicts every front end shows: the acceptance window, the command line, the report's PDF
// and its JSON say the same of the same result.
#pragma once

#include "acceptance/acceptance_report.h"
#include "acceptance/check_result.h"

#include <QString>

enum class CheckVerdict { Pass, Fail, NotMeasured };

// A check with a measured figure past its limit fails; otherwise one with a figure that could not
// be measured (or with none) was not measured; the rest pass.
CheckVerdict verdictOf(const CheckResult &result);

// "pass", "FAIL", "not measured".
QString verdictText(CheckVerdict verdict);
inline QString verdictText(const CheckResult &result) { return verdictText(verdictOf(result)); }
// As the report's JSON writes it: "pass", "fail", "not measured".
QString verdictJsonText(CheckVerdict verdict);

// A run fails when one of its checks failed; it is incomplete when none failed but one could not
// be measured or the test was stopped: the device is then neither accepted nor rejected.
enum class RunVerdict { Pass, Fail, Incomplete };

RunVerdict verdictOf(const AcceptanceReport &report);
// "PASS", "FAIL", "INCOMPLETE".
QString verdictText(RunVerdict verdict);
// As the report's JSON and the results store write it: "pass", "fail", "incomplete".
QString verdictJsonText(RunVerdict verdict);
