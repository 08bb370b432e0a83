// What is drawn over the plot beside the live line: held traces in their colours, the legend
// naming them, and the lines of the peak list with their wavelengths.
#include "chart_widget.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLegendPadding = 4;
constexpr int kLegendSwatch = 16;
constexpr double kPeakMark = 4.0;
// Enough for the labels of many frames; a noisy spectrum names new wavelengths all the time.
constexpr qsizetype MostCachedLabelTexts = 512;

} // namespace

void ChartWidget::drawOverlays(QPainter &painter, const AxisMapping &mapping)
{
    for (const ChartOverlay &overlay : m_overlays) {
        reducePolyline(overlay.view, mapping, m_overlayPolyline);
        painter.setPen(QPen(overlay.colour, 0));
        for (const ColourRun &run : m_overlayPolyline.runs)
            if (run.count >= 2)
                painter.drawPolyline(m_overlayPolyline.points.data() + run.first, int(run.count));
    }
}

QRectF ChartWidget::legendBox(const QRectF &plot) const
{
    if (m_overlays.empty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(m_liveLabel);
    for (const ChartOverlay &overlay : m_overlays)
        width = std::max(width, metrics.horizontalAdvance(overlay.label));
    const double lineHeight = metrics.height();
    const QSizeF size(width + kLegendSwatch + 3 * kLegendPadding,
                      double(m_overlays.size() + 1) * lineHeight + 2 * kLegendPadding);
    return QRectF(QPointF(std::max(plot.left(), plot.right() - size.width() - kLegendPadding), plot.top() + kLegendPadding),
                  size);
}

void ChartWidget::drawLegend(QPainter &painter, const QRectF &plot) const
{
    if (m_overlays.empty())
        return;
    const QFontMetrics metrics = fontMetrics();
    QStringList labels{m_liveLabel};
    std::vector<QColor> colours{palette().color(QPalette::Text)};
    for (const ChartOverlay &overlay : m_overlays) {
        labels << overlay.label;
        colours.push_back(overlay.colour);
    }
    const double lineHeight = metrics.height();
    const QRectF box = legendBox(plot);
    QColor fill = palette().color(QPalette::Base);
    fill.setAlpha(220);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0));
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < labels.size(); ++i) {
        const double middle = box.top() + kLegendPadding + (i + 0.5) * lineHeight;
        painter.setPen(QPen(colours[std::size_t(i)], 2));
        painter.drawLine(QPointF(box.left() + kLegendPadding, middle),
                         QPointF(box.left() + kLegendPadding + kLegendSwatch, middle));
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(box.left() + 2 * kLegendPadding + kLegendSwatch,
                                 middle + (metrics.ascent() - metrics.descent()) / 2.0),
                         labels[i]);
    }
}

void ChartWidget::drawPeakLabels(QPainter &painter, const AxisMapping &mapping) const
{
    m_drawnLegendBox = legendBox(mapping.plot);
    m_drawnPeakLabelBoxes.assign(m_peakLabels.size(), QRectF());
    if (m_peakLabels.empty())
        return;
    const QFontMetrics metrics = fontMetrics();
    const QColor colour(0, 110, 200);
    painter.setPen(QPen(colour, 0));
    // The highest peaks are labelled first; a label that would touch the legend or one placed
    // already is left out (the peak list still names it), so that no two texts overlap.
    std::vector<std::size_t> order(m_peakLabels.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double ya = std::isfinite(m_peakLabels[a].y) ? m_peakLabels[a].y : -INFINITY;
        const double yb = std::isfinite(m_peakLabels[b].y) ? m_peakLabels[b].y : -INFINITY;
        return ya > yb;
    });
    // Emptied between paints, never during one: the texts placed are drawn after all are placed.
    if (m_peakLabelTexts.size() > MostCachedLabelTexts)
        m_peakLabelTexts.clear();
    constexpr double Gap = 2.0;
    std::vector<QRectF> placed;
    for (const std::size_t index : order) {
        const ChartPeakLabel &label = m_peakLabels[index];
        if (!std::isfinite(label.x) || !std::isfinite(label.y))
            continue;
        const QPointF top = mapping.toPosition(label.x, label.y);
        if (!mapping.plot.contains(QPointF(top.x(), mapping.plot.center().y())))
            continue;
        // A tick above the top and the wavelength above it, kept inside the plot.
        const double tickTop = std::max(mapping.plot.top() + metrics.height(), top.y() - 2 * kPeakMark);
        painter.drawLine(QPointF(top.x(), tickTop), QPointF(top.x(), tickTop + kPeakMark));
        auto text = m_peakLabelTexts.find(label.text);
        if (text == m_peakLabelTexts.end()) {
            text = m_peakLabelTexts.insert(label.text, QStaticText(label.text));
            text->setTextFormat(Qt::PlainText);
            text->prepare(painter.transform(), painter.font());
        }
        const double width = text->size().width();
        const double left = std::clamp(top.x() - width / 2.0, mapping.plot.left(),
                                       std::max(mapping.plot.left(), mapping.plot.right() - width));
        const QRectF box(left, tickTop - metrics.descent() - metrics.ascent(), width, metrics.height());
        const QRectF clearance = box.adjusted(-Gap, -Gap, Gap, Gap);
        if (clearance.intersects(m_drawnLegendBox)
            || std::any_of(placed.begin(), placed.end(), [&](const QRectF &other) { return clearance.intersects(other); }))
            continue;
        placed.push_back(box);
        m_drawnPeakLabelBoxes[index] = box;
    }
    // The texts over every tick and the line: a lower line's tick never runs through a label.
    QColor fill = palette().color(QPalette::Base);
    fill.setAlpha(220);
    for (std::size_t index = 0; index < m_peakLabels.size(); ++index) {
        const QRectF &box = m_drawnPeakLabelBoxes[index];
        if (box.isEmpty())
            continue;
        painter.fillRect(box, fill);
        // A static text is placed by its top left corner.
        painter.drawStaticText(box.topLeft(), m_peakLabelTexts[m_peakLabels[index].text]);
    }
}
