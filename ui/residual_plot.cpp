/*
 * Paints a framed scatter or line plot whose y axis is centred on zero. setPoints() replaces the
 * data and requests a repaint; paintEvent() then works out the ranges afresh, maps each point into
 * the frame and draws the labels, the zero line and the data. Nothing is cached between paints, so
 * resizing needs no extra handling.
 */
#include "residual_plot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

ResidualPlot::ResidualPlot(Style style, QString xTitle, QString yTitle, QWidget *parent)
    : QWidget(parent), m_style(style), m_xTitle(std::move(xTitle)), m_yTitle(std::move(yTitle))
{
    setMinimumSize(240, 120);
}

void ResidualPlot::setPoints(std::vector<QPointF> points)
{
    m_points = std::move(points);
    update();
}

void ResidualPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QFontMetrics metrics = fontMetrics();
    const int margin = metrics.height() / 2;
    // The y title on a line of its own above the plot, the x title below the x labels.
    const QRect area = rect().adjusted(metrics.horizontalAdvance(QStringLiteral("-00.000")) + 2 * margin,
                                       metrics.height() + margin, -margin, -2 * metrics.height() - margin);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawRect(area);
    painter.drawText(QRect(area.left(), area.bottom() + metrics.height(), area.width(), metrics.height()),
                     Qt::AlignCenter, m_xTitle);
    painter.drawText(QRect(margin, 0, width() - 2 * margin, metrics.height()), Qt::AlignLeft, m_yTitle);
    // Without points, or with too little room, the frame and the titles remain.
    if (m_points.empty() || area.width() < 2 || area.height() < 2)
        return;

    double xMin = m_points.front().x(), xMax = xMin, yLargest = 0.0;
    for (const QPointF &p : m_points) {
        xMin = std::min(xMin, p.x());
        xMax = std::max(xMax, p.x());
        // An infinite or NaN value would spoil the scale for the other points, so it is left out
        // of the maximum.
        if (std::isfinite(p.y()))
            yLargest = std::max(yLargest, std::abs(p.y()));
    }
    // Symmetric about zero, so that the sign of a residual reads at a glance.
    const double yHalf = yLargest > 0 ? yLargest * 1.15 : 1.0;
    // A single x value would make the mapping divide by zero; the range is widened by 1 instead.
    if (xMax == xMin)
        xMax = xMin + 1;
    // Zero lands on the middle of the frame and yHalf on its upper edge. With a largest value of
    // 0.2, yHalf is 0.23, so that point sits 87 % of the way from the middle to the edge.
    const auto map = [&](const QPointF &p) {
        return QPointF(area.left() + (p.x() - xMin) / (xMax - xMin) * area.width(),
                       area.center().y() - p.y() / yHalf * area.height() / 2);
    };
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignLeft,
                     QString::number(xMin, 'f', 0));
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignRight,
                     QString::number(xMax, 'f', 0));
    // Uses the same mapping as the data, so the labels line up with the points.
    for (const double y : {yHalf, 0.0, -yHalf}) {
        const QPointF at = map({xMin, y});
        painter.drawText(QRectF(0, at.y() - metrics.height() / 2.0, area.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(y, 'f', 3));
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DashLine));
    painter.drawLine(map({xMin, 0}), map({xMax, 0}));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    if (m_style == Style::Curve) {
        QPolygonF curve;
        for (const QPointF &p : m_points)
            curve << map(p);
        painter.drawPolyline(curve);
    } else {
        painter.setBrush(palette().color(QPalette::Highlight));
        for (const QPointF &p : m_points)
            painter.drawEllipse(map(p), 3, 3);
    }
}
