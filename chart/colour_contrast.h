// Colours that stay legible on the plot whatever the desktop's theme.
#pragma once

#include <QColor>

// The contrast ratio of two colours, 1 to 21, by their relative luminance (sRGB).
double contrastRatio(const QColor &a, const QColor &b);

// The read-out cross's colour on `plotBase`: its blue where that stands out at 3 : 1 or more, a
// light blue on a dark plot, and the plot's text colour where neither would.
QColor readoutCrossColour(const QColor &plotBase, const QColor &plotText);
