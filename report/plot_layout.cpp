/*
 * Works out where a plot's parts go, without drawing anything. The order of the steps matters: the
 * y labels' widths fix the canvas's left edge, and the canvas's width then decides how many x
 * ticks fit. map() serves both the search for x ticks and the final placing, so it needs the
 * canvas and both axes' ranges set first.
 */
#include "plot_layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TickLength = 12;

double textWidth(const QFontMetricsF &metrics, const QString &text)
{
    return metrics.horizontalAdvance(text) + 4;
}

}  // namespace

// Page y grows downwards, so y.low lands on the canvas's bottom edge and y.high on its top.
// Neither axis may have low equal to high, which would divide by zero.
QPointF PlotLayout::map(double xValue, double yValue) const
{
    return {canvas.left() + (xValue - x.low) / (x.high - x.low) * canvas.width(),
            canvas.bottom() - (yValue - y.low) / (y.high - y.low) * canvas.height()};
}

PlotLayout layoutPlot(const QFontMetricsF &metrics, const QRectF &area, const QString &title, const QString &xTitle,
                      const QString &yTitle, double xLow, double xHigh, double yLow, double yHigh)
{
    PlotLayout layout;
    const double line = metrics.height();
    const double gap = line * 0.3;

    // The y axis first: its labels' width sets where the canvas begins.
    // Below the title, with room for half the top label; above the x labels and title.
    const double top = area.top() + line * 2;
    // With a line of 40 the gap is 12 and this keeps 136 free: the x labels take 32 to 72 below
    // the canvas and the x title 84 to 124.
    const double bottom = area.bottom() - line / 2 - 2 * line - 3 * gap;
    // One tick for each 2.5 lines of height: 500 high with a line of 40 asks for 5.
    const int yCount = std::clamp(int((bottom - top) / (line * 2.5)), 2, 8);
    layout.y = niceAxis(yLow, yHigh, yCount);
    double labelWidth = 0;
    for (double value : layout.y.ticks.values)
        labelWidth = std::max(labelWidth, textWidth(metrics, tickText(value, layout.y.ticks.step)));
    const double left = area.left() + line + gap + labelWidth + gap + TickLength;

    // The x axis: the most ticks whose labels stand apart.
    const double right = area.right() - line * 2;
    // At least 1 wide and high, so a tiny area cannot turn the canvas inside out.
    layout.canvas = QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), std::max(bottom, top + 1)));
    // If even a count of 2 leaves labels touching, that last try stays in layout.x.
    for (int count = 8; count >= 2; --count) {
        layout.x = niceAxis(xLow, xHigh, count);
        // Lets the first label pass, as it has no neighbour on its left.
        double previousRight = -INFINITY;
        bool apart = true;
        for (double value : layout.x.ticks.values) {
            const double x = layout.map(value, layout.y.low).x();
            const double width = textWidth(metrics, tickText(value, layout.x.ticks.step));
            apart = apart && x - width / 2 > previousRight + gap;
            previousRight = x + width / 2;
        }
        if (apart)
            break;
    }

    layout.texts.push_back({QRectF(area.left(), area.top(), area.width(), line * 1.2), title, false});
    // Clear of the lowest y label, which is centred on the canvas's bottom edge.
    const double xLabelsTop = layout.canvas.bottom() + std::max(TickLength, line / 2) + gap;
    layout.texts.push_back({QRectF(layout.canvas.left(), xLabelsTop + line + gap, layout.canvas.width(), line), xTitle, false});
    // Along the canvas's height, shortened with an ellipsis where it is longer.
    const QString shownYTitle = metrics.elidedText(yTitle, Qt::ElideRight, layout.canvas.height() - 4);
    // The elided text leaves 4 free, which textWidth() adds back.
    const double yTitleLength = std::min(textWidth(metrics, shownYTitle), layout.canvas.height());
    layout.texts.push_back(
        {QRectF(area.left(), layout.canvas.center().y() - yTitleLength / 2, line, yTitleLength), shownYTitle, true});
    for (double value : layout.x.ticks.values) {
        const QString text = tickText(value, layout.x.ticks.step);
        const double width = textWidth(metrics, text);
        const QPointF at = layout.map(value, layout.y.low);
        layout.xTicks.push_back(at);
        layout.texts.push_back({QRectF(at.x() - width / 2, xLabelsTop, width, line), text, false});
    }
    for (double value : layout.y.ticks.values) {
        const QString text = tickText(value, layout.y.ticks.step);
        const double width = textWidth(metrics, text);
        const QPointF at = layout.map(layout.x.low, value);
        layout.yTicks.push_back(at);
        layout.texts.push_back({QRectF(at.x() - TickLength - gap - width, at.y() - line / 2, width, line), text, false});
    }
    return layout;
}
