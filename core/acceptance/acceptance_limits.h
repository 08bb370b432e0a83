// The limits the acceptance test judges a device by, per detector code: the defaults shipped
// with the program (a Qt resource, :/acceptance/limits.json), overridden entry by entry by a
// file the operator gives.
#pragma once

#include <QString>

#include <cstdint>
#include <map>

struct AcceptanceLimits {
    // dark
    double darkOffsetMaxCounts = 2500;
    double temporalNoiseMaxCounts = 15;
    double dsnuMaxCounts = 10;
    double hotPixelExcessPerMs = 5;      // dark current above the median that makes a pixel hot
    double hotPixelsMax = 0;
    // linearity and photon transfer
    double linearityErrorMaxPercent = 1.0;
    double gainMinCountsPerElectron = 0.02;
    double gainMaxCountsPerElectron = 0.5;
    // saturation
    double fullScaleCounts = 16383;      // the converter's top: the sweep aims at shares of it
    double fullScaleMinCounts = 16000;
    // lag
    double lagMaxPercent = 0.5;          // with prescan, or on a detector without it
    double lagWithoutPrescanMaxPercent = 5.0;
    // wavelength and resolution
    double wavelengthResidualMaxNm = 0.5;
    double wavelengthRmsMaxNm = 0.4;     // above a uniform shift the largest residual accepts (0.3)
    double linesMin = 5;
    double lineSearchNm = 4.0;           // how far from its tabulated wavelength a line is looked for
    double lineClearOfNoise = 20;        // a line's height over the noise around it, at least
    double resolutionMaxNm = 2.0;
    double wavelengthMinNm = 150;        // the record's polynomial stays within this range
    double wavelengthMaxNm = 1200;
    // timing
    double periodErrorMaxPercent = 2.0;
    double lostSpectraMax = 0;
    double shortestIntegrationMs = 1.0;  // the detector's fastest rate
    // inputs and outputs
    double analogToleranceVolts = 0.05;
};

struct LimitsFile {
    QString name;                               // what the report names: the file, or BuiltInLimitsName
    QString sha256;                             // of the file's bytes (the built-in limits' own)
    QString version;                            // the file's "version", when it has one
    AcceptanceLimits defaults;
    std::map<int, AcceptanceLimits> detectors;  // by detector code

    const AcceptanceLimits &forDetector(int code) const;
};

// The limits shipped with the program, and the name a report gives them.
inline constexpr const char *ShippedLimitsPath = ":/acceptance/limits.json";
inline const QString BuiltInLimitsName = QStringLiteral("built-in limits");

// Reads the shipped limits and, when `overridePath` is not empty, lays that file's entries over
// them (its "default" over every detector, then its detectors). False, with `error`, when a file
// cannot be read, is not JSON of that form, or names an unknown limit or a value that is not a
// number.
bool loadLimits(const QString &overridePath, LimitsFile &limits, QString &error);
