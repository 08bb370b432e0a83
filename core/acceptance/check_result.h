// What one check of the acceptance test found: its figures, each against its limit, and the
// check's verdict, which passes only when every figure does.
#pragma once

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

struct Figure {
    enum class Bound { AtMost, AtLeast };

    QString name;
    double value = std::numeric_limits<double>::quiet_NaN();   // NaN: could not be measured
    double limit = std::numeric_limits<double>::quiet_NaN();   // NaN: shown, not judged
    QString unit;
    Bound bound = Bound::AtMost;

    bool judged() const { return !std::isnan(limit); }
    bool measured() const { return !std::isnan(value); }
    // Measured and past its limit.
    bool failed() const { return measured() && !pass(); }
    // How far past its limit, relative to it (a limit of 0 makes any excess the largest).
    double excess() const
    {
        const double past = bound == Bound::AtMost ? value - limit : limit - value;
        return past / std::max(std::abs(limit), 1e-12);
    }
    // A figure that could not be measured does not pass; one without a limit passes.
    bool pass() const
    {
        if (std::isnan(value))
            return false;
        if (!judged())
            return true;
        return bound == Bound::AtMost ? value <= limit : value >= limit;
    }
};

struct CheckResult {
    QString id;                    // "dark", "linearity", ...
    std::vector<Figure> figures;   // the first one is the check's own figure in the report
    QString note;                  // what the figures do not say: why it did not run, hot pixels' positions

    bool pass() const
    {
        if (figures.empty())
            return false;
        for (const Figure &figure : figures)
            if (!figure.pass())
                return false;
        return true;
    }
    // The figure the check is shown by: the one that failed (the furthest past its limit when
    // several did), else the first, the check's own figure.
    const Figure *headline() const
    {
        const Figure *worst = nullptr;
        for (const Figure &figure : figures)
            if (figure.failed() && (!worst || figure.excess() > worst->excess()))
                worst = &figure;
        return worst ? worst : figures.empty() ? nullptr : &figures.front();
    }
};

// A check that could not be measured (the device gave no frames, an earlier step failed); `why`
// says what happened and what to do.
inline CheckResult notMeasured(const QString &id, const QString &why)
{
    CheckResult result;
    result.id = id;
    result.note = why;
    return result;
}
