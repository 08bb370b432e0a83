/*
 * Compares what was set on each output with what was read on its input, from probes already taken.
 * Both checks report "not measured" for an empty list, so that nothing probed does not pass as no
 * errors.
 */
#include "acceptance/loopback_check.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

CheckResult digitalLoopbackCheck(const std::vector<DigitalProbe> &probes)
{
    if (probes.empty())
        return notMeasured(QStringLiteral("digital-loopback"), QStringLiteral("nothing probed"));
    CheckResult result;
    result.id = QStringLiteral("digital-loopback");
    QStringList wrong;
    for (const DigitalProbe &probe : probes) {
        // A failed call counts as wrong even if the levels happen to agree. Channels are numbered
        // from 1 in the note: output 0 set to 1 and input 2 reading 0 gives "DO1=1 read DI3=0".
        if (probe.code != 0 || probe.levelRead != probe.levelSet)
            wrong << QStringLiteral("DO%1=%2 read DI%3=%4").arg(probe.output + 1).arg(probe.levelSet).arg(probe.input + 1)
                         .arg(probe.code != 0 ? QStringLiteral("error %1").arg(probe.code) : QString::number(probe.levelRead));
    }
    result.figures.push_back({QStringLiteral("levels read wrong"), double(wrong.size()), 0.0, QStringLiteral("levels")});
    result.note = wrong.join(QStringLiteral("; "));
    return result;
}

CheckResult analogLoopbackCheck(const std::vector<AnalogProbe> &probes, const AcceptanceLimits &limits)
{
    if (probes.empty())
        return notMeasured(QStringLiteral("analog-loopback"), QStringLiteral("nothing probed"));
    CheckResult result;
    result.id = QStringLiteral("analog-loopback");
    double largest = 0;
    int failed = 0;
    for (const AnalogProbe &probe : probes) {
        if (probe.code != 0)
            ++failed;
        else
            largest = std::max(largest, std::abs(probe.voltsRead - probe.voltsSet));
    }
    // One failed call makes the figure NaN, as the largest error of the remaining probes would
    // hide the one that has no reading.
    result.figures.push_back({QStringLiteral("largest error"), failed > 0 ? std::nan("") : largest,
                              limits.analogToleranceVolts, QStringLiteral("V")});
    if (failed > 0)
        result.note = QStringLiteral("%1 library calls failed").arg(failed);
    return result;
}
