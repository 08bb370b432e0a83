// Where a chart's value ranges land on the screen, one formula for everything that maps.
#pragma once

#include <QPointF>
#include <QRectF>

// x from xMinimum at the plot's left to xMaximum at its right, y from yMinimum at its bottom to
// yMaximum at its top. Both ranges finite and not empty.
struct AxisMapping {
    QRectF plot;
    double xMinimum = 0.0;
    double xMaximum = 1.0;
    double yMinimum = 0.0;
    double yMaximum = 1.0;
    double pixelRatio = 1.0;   // device pixels per widget pixel: a column is one device pixel

    double xScale() const { return plot.width() / (xMaximum - xMinimum); }    // pixels per unit of x
    double yScale() const { return plot.height() / (yMaximum - yMinimum); }   // (y grows downwards)

    QPointF toPosition(double x, double y) const
    {
        return {plot.left() + (x - xMinimum) * xScale(), plot.bottom() - (y - yMinimum) * yScale()};
    }
    QPointF toValue(const QPointF &position) const
    {
        return {xMinimum + (position.x() - plot.left()) / xScale(),
                yMinimum + (plot.bottom() - position.y()) / yScale()};
    }
};
