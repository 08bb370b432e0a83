// The read-out: a cross on the plotted point nearest the mouse and a label with its wavelength,
// pixel and counts, and with Shift (or "Measure peak here") the centre and width of its line.
// Drawn in the paint that draws the spectrum, so it follows live spectra without flicker.
#include "chart_widget.h"

#include "colour_contrast.h"

#include "spectrum/peak_measure.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {

// The line measured is the highest within this many pixels of the mouse.
constexpr double kPeakReach = 5.0;
constexpr int kLabelPadding = 4;
constexpr int kLabelOffset = 14;

// Whole values are shown without decimals, others with two: 1234 as "1234", 1234.5 as "1234.50".
QString counts(const QLocale &locale, double value)
{
    return locale.toString(value, 'f', std::floor(value) == value ? 0 : 2);
}

} // namespace

// Fills the read-out only when it returns true. Text and drawing both work from this result, so
// they name the same point.
bool ChartWidget::findReadout(Readout &readout) const
{
    const SeriesView &view = m_series->view();
    if (!(m_hovering || m_peakPinned) || view.count == 0)
        return false;
    const QPointF at = m_peakPinned ? m_menuPosition : m_hoverPosition;
    const double x = mapToValue(at).x();
    // view.count means none found yet. The search goes by x alone, so the mouse's height does not
    // matter. Points with a value that is not finite are skipped, and of two equally near the
    // first wins.
    std::size_t nearest = view.count;
    for (std::size_t i = 0; i < view.count; ++i) {
        if (std::isfinite(view.x[i]) && std::isfinite(view.y[i])
            && (nearest == view.count || std::abs(view.x[i] - x) < std::abs(view.x[nearest] - x)))
            nearest = i;
    }
    if (nearest == view.count)
        return false;

    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The pixel number counts from the view's first pixel: index 5 in a view starting at pixel 100
    // is pixel 105.
    QStringList lines{locale.toString(view.x[nearest], 'f', 2) + QStringLiteral(" nm"),
                      QStringLiteral("pixel ") + QString::number(qulonglong(view.firstPixel + nearest)),
                      (m_valueUnit == QLatin1String("counts") ? counts(locale, view.y[nearest])
                                                              : locale.toString(view.y[nearest], 'f', 4))
                          + QLatin1Char(' ') + m_valueUnit};
    if (view.isSaturated(nearest))
        lines << QStringLiteral("saturated");

    if (m_shiftHeld || m_peakPinned) {
        // The points within reach of the mouse, the nearest one at least.
        std::size_t from = nearest, to = nearest;
        // The reach is fixed on the screen, so in x units it shrinks as the operator zooms in: at
        // 2 pixels per nm, 5 pixels are 2.5 nm.
        const double reach = kPeakReach / layout().mapping.xScale();
        for (std::size_t i = 0; i < view.count; ++i) {
            // An x that is NaN fails this comparison and so cannot widen the range.
            if (std::abs(view.x[i] - x) <= reach) {
                from = std::min(from, i);
                to = std::max(to, i);
            }
        }
        const PeakMeasurement peak = measurePeak(view, from, to);
        if (peak.found) {
            lines << QStringLiteral("peak ") + locale.toString(peak.centroid, 'f', 2) + QStringLiteral(" nm");
            // A saturated peak gets the word in place of a width, while its centre is still given.
            lines << (peak.saturated ? QStringLiteral("FWHM saturated")
                                     : QStringLiteral("FWHM ") + locale.toString(peak.width, 'f', 2)
                                           + QStringLiteral(" nm"));
        }
    }
    readout.index = nearest;
    readout.position = mapToPosition(view.x[nearest], view.y[nearest]);
    readout.lines = std::move(lines);
    return true;
}

// The same lines as the drawn label, joined by line breaks; empty when there is no read-out.
QString ChartWidget::readoutText() const
{
    Readout readout;
    return findReadout(readout) ? readout.lines.join(QLatin1Char('\n')) : QString();
}

// The cross marks the data point, but the label is placed from the mouse or the pinned position.
// The label is painted last and so covers the cross where they meet.
void ChartWidget::drawReadout(QPainter &painter, const Layout &axes, const Readout &readout) const
{
    const QRectF &plot = axes.mapping.plot;
    painter.setPen(QPen(readoutCrossColour(palette().color(QPalette::Base), palette().color(QPalette::Text)), 0));
    painter.drawLine(QPointF(readout.position.x(), plot.top()), QPointF(readout.position.x(), plot.bottom()));
    painter.drawLine(QPointF(plot.left(), readout.position.y()), QPointF(plot.right(), readout.position.y()));

    const QFontMetrics metrics = fontMetrics();
    const QStringList &lines = readout.lines;
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const QSizeF size(width + 2 * kLabelPadding, lines.size() * metrics.height() + 2 * kLabelPadding);
    // Beside the point, on the side where it fits.
    const QPointF at = m_peakPinned ? m_menuPosition : m_hoverPosition;
    // Starts below and to the right, then flips each direction that does not fit. With the plot's
    // right edge at 800, the mouse at 750 and a box 120 wide, 764 + 120 passes the edge, so the
    // box starts at 616.
    QPointF corner = at + QPointF(kLabelOffset, kLabelOffset);
    if (corner.x() + size.width() > plot.right())
        corner.setX(at.x() - kLabelOffset - size.width());
    if (corner.y() + size.height() > plot.bottom())
        corner.setY(at.y() - kLabelOffset - size.height());
    // A box flipped past the other edge is pushed back inside. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires; a box wider than the plot then
    // starts at its left edge.
    corner.setX(std::clamp(corner.x(), plot.left(), std::max(plot.left(), plot.right() - size.width())));
    corner.setY(std::clamp(corner.y(), plot.top(), std::max(plot.top(), plot.bottom() - size.height())));
    const QRectF box(corner, size);

    QColor fill = palette().color(QPalette::ToolTipBase);
    fill.setAlpha(230);
    painter.setPen(QPen(palette().color(QPalette::Mid), 0));
    painter.setBrush(fill);
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette().color(QPalette::ToolTipText));
    // drawText places text by its baseline, hence the ascent added to the top of each line.
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(box.left() + kLabelPadding,
                                 box.top() + kLabelPadding + i * metrics.height() + metrics.ascent()),
                         lines[i]);
}
