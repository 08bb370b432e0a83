// The outcome of one acceptance test, and its JSON document:
// {"verdict": "pass"|"fail", "device": {...}, "limits": "...", "checks": [{"id", "verdict",
// "value", "limit", "unit", ...}, ...]}. A check's value, limit and unit are its first figure's;
// every figure follows under "figures", so that nothing measured is lost.
#pragma once

#include "check_result.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

struct AcceptanceReport {
    QString serialNumber;
    QString detectorName;
    uint8_t detectorCode = 0;
    uint16_t pixels = 0;
    QString fpgaVersion, firmwareVersion, libraryVersion;
    QString limitsName;
    QString startTime, endTime;     // ISO 8601
    double durationSeconds = 0;     // of the whole test, as the program's clock measured it
    QString recordingsFolder;       // the raw frames, one recording per acquisition
    bool stopped = false;           // the operator stopped the test: it cannot pass
    std::vector<CheckResult> checks;

    bool pass() const;
};

QJsonObject reportJson(const AcceptanceReport &report);
