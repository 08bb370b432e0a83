// Where a report plot's parts go: the canvas, the title, the axis titles and the tick labels,
// each text in a rectangle of its own that no other overlaps, the ticks at round values.
#pragma once

#include "spectrum/axis_ticks.h"

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

struct PlotText {
    QRectF rect;            // on the page; the y axis title's is upright, its text turned to read upwards
    QString text;
    bool vertical = false;
};

struct PlotLayout {
    QRectF canvas;
    NiceAxis x, y;
    std::vector<PlotText> texts;     // title, axis titles, then the tick labels
    std::vector<QPointF> xTicks, yTicks;   // where each tick meets the canvas

    QPointF map(double xValue, double yValue) const;
};

// A plot of the values from xLow to xHigh and yLow to yHigh filling `area`, its texts measured
// with `metrics`: as many ticks as their labels leave room for.
PlotLayout layoutPlot(const QFontMetricsF &metrics, const QRectF &area, const QString &title, const QString &xTitle,
                      const QString &yTitle, double xLow, double xHigh, double yLow, double yHigh);
