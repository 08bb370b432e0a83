// The communication and record checks: the library's answers while opening the device.
#pragma once

#include "acceptance/acceptance_limits.h"
#include "acceptance/check_result.h"

#include <cstdint>
#include <vector>

struct CommunicationSteps {
    bool opened = false, listed = false, activated = false, versionsRead = false, pixelCountRead = false,
         recordRead = false;
};

CheckResult communicationCheck(const CommunicationSteps &steps);

struct RecordFacts {
    uint8_t detectorCode = 0;
    uint16_t recordPixels = 0;       // Detector.NrOfPixels
    uint16_t devicePixels = 0;       // MXS_GetNumPixels
    std::vector<double> wavelengths; // the record's polynomial over every pixel of the device
};

// Plausible: the detector code known (1-18), the record's pixel count the device's, and the
// wavelengths rising over every pixel and within the detector's range.
CheckResult recordCheck(const RecordFacts &facts, const AcceptanceLimits &limits);

// The record's polynomial (intercept first) at pixels 0 .. pixels - 1.
std::vector<double> polynomialWavelengths(const float (&coefficients)[5], uint16_t pixels);
