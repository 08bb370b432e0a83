// The outcome of one acceptance test, and its JSON document:
// {"verdict": "pass"|"fail"|"incomplete", "runId", "programVersion", "bench", "operator",
// "device": {..., "recordSha256"}, "limits": {"name", "sha256", "version"}, "checks": [{"id",
// "verdict", "figure", "value", "limit", "unit", ...}, ...], "recordingFiles": [{"name",
// "sha256"}]}. A check's figure, value, limit and unit are its headline figure's (the failing one);
// every figure follows under "figures", so that nothing measured is lost. "lines" lists the
// known lines the wavelength check used ("used": tabulated, found, residual, FWHM in nm, height
// and noise in counts) and those it passed over ("passedOver": tabulated, why).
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
    std::vector<LineMatch> lines;               // line residuals: the lines the wavelength check used
    std::vector<PassedOverLine> passedOver;     // and those it did not, with why
};

// A file the report refers to, and the SHA-256 of its bytes.
struct ReportFile {
    QString name;
    QString sha256;
};

struct AcceptanceReport {
    // Who and what produced it: the same run id is the run's in the results store.
    QString runId;                  // a UUID without braces
    QString programVersion, bench, operatorName;
    QString serialNumber;
    QString detectorName;
    uint8_t detectorCode = 0;
    uint16_t pixels = 0;
    QString fpgaVersion, firmwareVersion, libraryVersion;
    QString limitsName;             // the file, or "built-in limits"
    QString limitsSha256, limitsVersion;
    QString recordSha256;           // of the device's parameter record as read at the start
    QString startTime, endTime;     // ISO 8601
    double durationSeconds = 0;     // of the whole test, as the program's clock measured it
    QString recordingsFolder;       // the raw frames, one recording per acquisition
    std::vector<ReportFile> recordings;   // their names within the folder
    bool stopped = false;           // the operator stopped the test: it cannot pass
    // A recording of the frames that could not be written (a full disk): the fault is the
    // disk's, so the test is incomplete and says so rather than judging the device.
    QString fileError;
    std::vector<CheckResult> checks;
    AcceptancePlots plots;

    bool pass() const;
};

QJsonObject reportJson(const AcceptanceReport &report);
// A report read back from its JSON document: the device, the limits, the times and every check
// with its figures (the plots' measurements are in the recordings, not here).
AcceptanceReport reportFromJson(const QJsonObject &document);
