// A wavelength calibration as the command line's `calibrate --json` and the Python module give
// it: the lines used with their residuals, the lines left out and why, the polynomial before and
// after, and the RMS residual of an accepted fit.
#pragma once

#include "calibration/wavelength_calibration.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

QJsonArray coefficientsJson(const WavelengthPolynomial &polynomial);
QJsonObject calibrationJson(const Calibration &calibration, const QString &serialNumber);
