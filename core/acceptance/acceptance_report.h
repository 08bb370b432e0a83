// The outcome of one acceptance test, and its JSON document:
// {"verdict": "pass"|"fail", "device": {...}, "limits": "...", "checks": [{"id", "verdict",
// "value", "limit", "unit", ...}, ...]}. A check's value, limit and unit are its first figure's;
// every figure follows under "figures", so that nothing measured is lost.
#pragma once

#include "acceptance/check_result.h"
#include "acceptance/line_check.h"
#include "acceptance/linearity_check.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

// What the report's plots draw: the measurements behind the figures.
struct AcceptancePlots {
    std::vector<double> darkMeans;              // per pixel, over the short dark frames
    std::vector<SweepPoint> sweep;              // linearity residuals
    std::vector<PhotonTransferPoint> transfer;  // photon transfer curve
    double transferGain = 0, transferOffset = 0;   // its fitted line
    std::vector<LineMatch> lines;               // line residuals
};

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
    AcceptancePlots plots;

    bool pass() const;
};

QJsonObject reportJson(const AcceptanceReport &report);
// A report read back from its JSON document: the device, the limits, the times and every check
// with its figures (the plots' measurements are in the recordings, not here).
AcceptanceReport reportFromJson(const QJsonObject &document);
