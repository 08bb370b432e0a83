/*
 * Turns a view of points into a painted chart: it settles the visible ranges, lays out ticks and
 * margins for them, and draws the axes, lines and marks. A setter stores its values and schedules
 * a repaint; the work happens when paintEvent() asks layout() for the geometry. layout() compares
 * its cached result with the current size, pixel ratio and ranges, and raises a generation number
 * when it rebuilds, which tells background() to redraw its stored axes image. The mapping
 * functions go through layout() too, so they agree with the next paint. The series computes its
 * extremes on demand and caches them.
 */
#include "chart_widget.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Axis bounds beyond this are held to it, so that the width of any range stays finite.
constexpr double kLargestBound = 1.0e300;

constexpr int kTickLength = 4;
constexpr int kLabelGap = 3;

// The series' own colours: a segment is red where the detector saturated at both its ends. On
// screen the plain line takes the palette's text colour and the plot area its base, so that the
// chart reads in dark themes too; red stays red.
const QColor kLineColour(0, 0, 0);
const QColor kMarkedColour(255, 0, 0);
// Saturated stretches are drawn this wide (logical pixels) so that a narrow one stays visible.
constexpr qreal kMarkedWidth = 2.0;
const QColor kRubberBandFill(0, 90, 200, 40);
const QColor kSaturatedBand(255, 0, 0, 45);

// With both bounds held to 1e300 in magnitude, their difference is at most 2e300, which a double
// can still represent. NaN must be filtered out beforehand, as displayRange() does.
double clampedBound(double value)
{
    return std::clamp(value, -kLargestBound, kLargestBound);
}

// A faint grid: a little of the text colour over the plot's base.
QColor gridColour(const QPalette &colours)
{
    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::Text);
    // Integer mix of 85% base and 15% text: a white base (255) under black text (0) gives 216 per
    // channel, a light grey.
    const auto mix = [](int b, int t) { return (b * 85 + t * 15) / 100; };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

// The range an axis is drawn over: ordered, finite and never empty. An empty range (0 to 0 when
// no device is active) becomes a unit range around its value.
void displayRange(double a, double b, double &minimum, double &maximum)
{
    // One NaN or infinite end discards both ends, and the result becomes -0.5 to 0.5 through the
    // empty-range branch below.
    if (!std::isfinite(a) || !std::isfinite(b))
        a = b = 0.0;
    minimum = clampedBound(std::min(a, b));
    maximum = clampedBound(std::max(a, b));
    const double magnitude = std::max(std::abs(minimum), std::abs(maximum));
    // Width is judged relative to magnitude, since a range of a few rounding steps cannot be
    // divided into ticks. The tiny constant makes 0 to 0 fail the test as well. For 500 to 500 the
    // width 0 does not exceed 5e-10, so the range becomes 499.5 to 500.5.
    if (maximum - minimum > magnitude * 1e-12 + 1e-200)
        return;
    const double centre = minimum / 2 + maximum / 2;
    // The relative part takes over for large values, where adding 0.5 could vanish in rounding:
    // around 1e12 the half width is 1000.
    const double half = std::max(0.5, std::abs(centre) * 1e-9);
    minimum = centre - half;
    maximum = centre + half;
}

// Digits after the point needed to show a step's leading digit: 0.5 has a logarithm of about -0.3,
// floored to -1, giving 1 decimal; 20 gives -1, held to 0. The 1e-9 keeps a power of ten such as
// 0.001 from falling just below its whole logarithm and gaining a digit. A zero, negative or NaN
// step gives 0.
int labelDecimals(double step)
{
    if (!(step > 0.0))
        return 0;
    return std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 17);
}

QString tickLabel(const QLocale &locale, double value, int decimals)
{
    if (value == 0.0)
        value = 0.0;   // no "-0"
    // Plain digits up to a billion; beyond that a mantissa and exponent keep the label short.
    if (std::abs(value) >= 1e9)
        return locale.toString(value, 'g', 6);
    return locale.toString(value, 'f', decimals);
}

} // namespace

// ---------------------------------------------------------------------------------------------

LineSeries::LineSeries(QObject *parent)
    : QObject(parent)
{
}

// Both cached ranges are dropped before the signal goes out, so a slot that asks for them gets
// those of the new view. Points altered in place need another setView(), or the cached ranges stay
// those of the old values.
void LineSeries::setView(const SeriesView &view)
{
    m_view = view;
    m_xRangeKnown = false;
    m_yRangeKnown = false;
    emit changed();
}

void LineSeries::clear()
{
    setView({});
}

// The signed test comes first, then the comparison in the unsigned type of the count. An empty
// view rejects every index.
std::size_t LineSeries::checked(qsizetype i) const
{
    if (i < 0 || std::size_t(i) >= m_view.count)
        throw std::out_of_range("LineSeries: point " + std::to_string(i) + " of " + std::to_string(m_view.count));
    return std::size_t(i);
}

double LineSeries::x(qsizetype i) const
{
    return m_view.x[checked(i)];
}

double LineSeries::y(qsizetype i) const
{
    return m_view.y[checked(i)];
}

bool LineSeries::isSaturated(qsizetype i) const
{
    return m_view.isSaturated(checked(i));
}

// Reports the series' nominal colour. paintEvent() does not ask here: it takes the marking from
// the runs in m_polyline and the plain colour from the palette.
QColor LineSeries::colour(qsizetype i) const
{
    return m_view.segmentMarked(checked(i)) ? kMarkedColour : kLineColour;
}

// Scans the points once per view and remembers the outcome, including that no finite x was found.
// On false the arguments are left untouched, which bottomAxisMinimum() and bottomAxisMaximum()
// rely on to return their initial 0.
bool LineSeries::xRange(double &minimum, double &maximum) const
{
    if (!m_xRangeKnown) {
        m_hasFiniteX = false;
        for (std::size_t i = 0; i < m_view.count; ++i) {
            const double x = m_view.x[i];
            if (!std::isfinite(x))
                continue;
            // The first finite value seeds both extremes, so whatever an earlier view left in the
            // members does not take part.
            m_minX = m_hasFiniteX ? std::min(m_minX, x) : x;
            m_maxX = m_hasFiniteX ? std::max(m_maxX, x) : x;
            m_hasFiniteX = true;
        }
        m_xRangeKnown = true;
    }
    if (!m_hasFiniteX)
        return false;
    minimum = m_minX;
    maximum = m_maxX;
    return true;
}

// Works like xRange() with a cache of its own; leftRange() asks for it while the left axis is
// automatic.
bool LineSeries::yRange(double &minimum, double &maximum) const
{
    if (!m_yRangeKnown) {
        m_hasFiniteY = false;
        for (std::size_t i = 0; i < m_view.count; ++i) {
            const double y = m_view.y[i];
            if (!std::isfinite(y))
                continue;
            m_minY = m_hasFiniteY ? std::min(m_minY, y) : y;
            m_maxY = m_hasFiniteY ? std::max(m_maxY, y) : y;
            m_hasFiniteY = true;
        }
        m_yRangeKnown = true;
    }
    if (!m_hasFiniteY)
        return false;
    minimum = m_minY;
    maximum = m_maxY;
    return true;
}

// ---------------------------------------------------------------------------------------------


// ---------------------------------------------------------------------------------------------

ChartWidget::ChartWidget(QWidget *parent)
    : QWidget(parent)
    , m_series(new LineSeries(this))
{
    m_series->setObjectName(QStringLiteral("Series1"));
    // Every pixel is painted each time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The read-out follows the mouse without a button held.
    setMouseTracking(true);
    // Reached with Tab or a click: Escape, Shift and the menu keys then act on the chart.
    setFocusPolicy(Qt::StrongFocus);
    // The right button pans: the menu opens on a click without movement, from the release.
    setContextMenuPolicy(Qt::PreventContextMenu);
    createActions();
    // A repaint is enough here: if the new points change an automatic range, layout() notices the
    // difference and rebuilds by itself.
    connect(m_series, &LineSeries::changed, this, [this] { update(); });
}

// The ends are kept exactly as given, even reversed or equal, and bottomAxisMinimum() returns them
// so. visibleRanges() puts them in order and widens an empty range on the way to the screen.
void ChartWidget::setBottomAxisRange(double minimum, double maximum)
{
    m_bottomMinimum = minimum;
    m_bottomMaximum = maximum;
    m_bottomAutomatic = false;
    resetView();
}

void ChartWidget::setBottomAxisAutomatic()
{
    m_bottomAutomatic = true;
    resetView();
}

void ChartWidget::setLeftAxisRange(double minimum, double maximum)
{
    m_leftMinimum = minimum;
    m_leftMaximum = maximum;
    m_leftAutomatic = false;
    resetView();
}

void ChartWidget::setLeftAxisAutomatic()
{
    m_leftAutomatic = true;
    resetView();
}

void ChartWidget::setValueAxis(const QString &title, const QString &unit, bool titlesOnScreen)
{
    m_valueTitle = title;
    m_valueUnit = unit;
    m_titlesOnScreen = titlesOnScreen;
    // Titles take part in the margins and are painted into the background image, but are not among
    // the values layout() compares. Without this reset a new title would not appear until
    // something else forced a rebuild.
    m_layout.valid = false;
    update();
}

// The overlays' y extremes are found here once, because leftRange() may need them at every
// layout() call. Their x values are not considered: an automatic bottom axis follows the live
// series alone.
void ChartWidget::setOverlays(std::vector<ChartOverlay> overlays, const QString &liveLabel)
{
    m_overlays = std::move(overlays);
    m_liveLabel = liveLabel;
    m_overlayRange = false;
    for (const ChartOverlay &overlay : m_overlays) {
        for (std::size_t i = 0; i < overlay.view.count; ++i) {
            const double y = overlay.view.y[i];
            if (!std::isfinite(y))
                continue;
            m_overlayMinimum = m_overlayRange ? std::min(m_overlayMinimum, y) : y;
            m_overlayMaximum = m_overlayRange ? std::max(m_overlayMaximum, y) : y;
            m_overlayRange = true;
        }
    }
    update();
}

void ChartWidget::setPeakLabels(std::vector<ChartPeakLabel> labels)
{
    m_peakLabels = std::move(labels);
    update();
}

// Automatic: the lines' finite values rounded out to the ticks of about five steps, so that the
// axis stays put while the values move within a step.
void ChartWidget::leftRange(double &minimum, double &maximum) const
{
    if (!m_leftAutomatic) {
        minimum = m_leftMinimum;
        maximum = m_leftMaximum;
        return;
    }
    double low = 0.0, high = 0.0;
    bool any = m_series->yRange(low, high);
    // The overlays widen the live line's range, or supply it alone when the live series has no
    // finite y.
    if (m_overlayRange) {
        low = any ? std::min(low, m_overlayMinimum) : m_overlayMinimum;
        high = any ? std::max(high, m_overlayMaximum) : m_overlayMaximum;
        any = true;
    }
    if (!any) {
        minimum = 0.0;
        maximum = 1.0;
        return;
    }
    // Rounding outwards to whole steps: with a step of 20, values from 13 to 87 give an axis from
    // 0 to 100.
    const AxisTicks ticks = axisTicks(low, high, 5);
    if (ticks.step > 0.0) {
        low = std::floor(low / ticks.step) * ticks.step;
        high = std::ceil(high / ticks.step) * ticks.step;
        // If both ends round to the same multiple, the axis gets one step of height: 40 to 40 with
        // a step of 20 becomes 40 to 60.
        if (high <= low)
            high = low + ticks.step;
    }
    minimum = low;
    maximum = high;
}

// The ends may come in either order. They are normalised before being stored, so visibleRanges()
// can hand them out unchanged while m_zoomed is set.
void ChartWidget::setVisibleRange(double bottomMinimum, double bottomMaximum, double leftMinimum,
                                  double leftMaximum)
{
    displayRange(bottomMinimum, bottomMaximum, m_viewBottomMinimum, m_viewBottomMaximum);
    displayRange(leftMinimum, leftMaximum, m_viewLeftMinimum, m_viewLeftMaximum);
    m_zoomed = true;
    update();
}

void ChartWidget::resetView()
{
    m_zoomed = false;
    update();
}

void ChartWidget::visibleRanges(double &bottomMinimum, double &bottomMaximum, double &leftMinimum,
                                double &leftMaximum) const
{
    if (m_zoomed) {
        bottomMinimum = m_viewBottomMinimum;
        bottomMaximum = m_viewBottomMaximum;
        leftMinimum = m_viewLeftMinimum;
        leftMaximum = m_viewLeftMaximum;
        return;
    }
    // An automatic axis without finite x arrives here as 0 to 0 and leaves as -0.5 to 0.5, so the
    // mapping has a width to divide by.
    displayRange(bottomAxisMinimum(), bottomAxisMaximum(), bottomMinimum, bottomMaximum);
    double low = 0.0, high = 0.0;
    leftRange(low, high);
    displayRange(low, high, leftMinimum, leftMaximum);
}

// Asking through layout() gives the range for the current state even before the next paint; the
// call may therefore rebuild the cached layout.
double ChartWidget::visibleBottomMinimum() const
{
    return layout().mapping.xMinimum;
}

double ChartWidget::visibleBottomMaximum() const
{
    return layout().mapping.xMaximum;
}

double ChartWidget::visibleLeftMinimum() const
{
    return layout().mapping.yMinimum;
}

double ChartWidget::visibleLeftMaximum() const
{
    return layout().mapping.yMaximum;
}

double ChartWidget::bottomAxisMinimum() const
{
    if (!m_bottomAutomatic)
        return m_bottomMinimum;
    double minimum = 0.0, maximum = 0.0;
    m_series->xRange(minimum, maximum);
    return minimum;
}

double ChartWidget::bottomAxisMaximum() const
{
    if (!m_bottomAutomatic)
        return m_bottomMaximum;
    double minimum = 0.0, maximum = 0.0;
    m_series->xRange(minimum, maximum);
    return maximum;
}

QRectF ChartWidget::plotArea() const
{
    return layout().mapping.plot;
}

QPointF ChartWidget::mapToPosition(double x, double y) const
{
    return layout().mapping.toPosition(x, y);
}

QPointF ChartWidget::mapToValue(const QPointF &position) const
{
    return layout().mapping.toValue(position);
}

QSize ChartWidget::sizeHint() const
{
    return {600, 400};
}

QSize ChartWidget::minimumSizeHint() const
{
    return {200, 150};
}

void ChartWidget::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LocaleChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        // Font, locale, style and palette are not part of layout()'s comparison, so the cache must
        // be dropped by hand. A palette change leaves the geometry alone, but the rebuild raises
        // the generation and so has the background repainted in the new colours. The peak label
        // texts were laid out with the old font and go too.
        m_layout.valid = false;
        m_peakLabelTexts.clear();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

// Returns a reference to the one cached layout, which a later call may rebuild in place. The exact
// comparison of the ranges works because displayRange() delivers finite numbers; a NaN would never
// compare equal and would force a rebuild at each call.
const ChartWidget::Layout &ChartWidget::layout() const
{
    double bottomMinimum = 0.0, bottomMaximum = 0.0, leftMinimum = 0.0, leftMaximum = 0.0;
    visibleRanges(bottomMinimum, bottomMaximum, leftMinimum, leftMaximum);
    Layout &axes = m_layout;
    AxisMapping &mapping = axes.mapping;
    const qreal pixelRatio = devicePixelRatioF();
    if (axes.valid && axes.size == size() && mapping.pixelRatio == pixelRatio
        && mapping.xMinimum == bottomMinimum && mapping.xMaximum == bottomMaximum
        && mapping.yMinimum == leftMinimum && mapping.yMaximum == leftMaximum)
        return axes;

    // The first rebuild makes this 1 while m_backgroundGeneration starts at 0, so the first paint
    // finds its background out of date.
    ++axes.generation;
    axes.size = size();
    // The plot rectangle stays empty until the margins are known; mapping.toPosition() must not be
    // used before it is filled in below.
    mapping = {QRectF(), bottomMinimum, bottomMaximum, leftMinimum, leftMaximum, pixelRatio};
    axes.leftTicks.clear();
    axes.bottomTicks.clear();

    const QFontMetrics metrics = fontMetrics();
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);

    // The order of steps matters: the height decides the left ticks, their widest label decides
    // the width, and the width decides the bottom ticks. Half a text line is kept free on top
    // because a label at the plot's upper edge is centred on its tick.
    const int top = metrics.height() / 2 + 2;
    const int titleRoom = m_axisTitles || m_titlesOnScreen ? metrics.height() + kLabelGap : 0;
    const int bottomMargin = kTickLength + kLabelGap + metrics.height() + 2 + titleRoom;
    // A widget smaller than its margins still gets a plot one pixel high, which keeps the mapping
    // from working with a zero or negative height.
    const int plotHeight = std::max(1, height() - top - bottomMargin);

    // Left axis: about one label per two and a half text lines.
    const int leftCount = std::max(2, int(plotHeight / (2.5 * metrics.height())));
    const AxisTicks left = axisTicks(leftMinimum, leftMaximum, leftCount);
    int widestLeft = 0;
    for (double value : left.values) {
        QString label = tickLabel(locale, value, labelDecimals(left.step));
        const int width = metrics.horizontalAdvance(label);
        widestLeft = std::max(widestLeft, width);
        axes.leftTicks.push_back({0.0, std::move(label), width});   // placed once the plot is known
    }

    // The widest left label decides where the plot begins.
    const int leftMargin = widestLeft + kTickLength + kLabelGap + 2 + titleRoom;
    const int rightMargin = metrics.horizontalAdvance(QLatin1Char('0')) * 3;
    const int plotWidth = std::max(1, width() - leftMargin - rightMargin);
    mapping.plot = QRectF(leftMargin, top, plotWidth, plotHeight);
    // Only the y of the mapped point is used, so any x would do. Ticks and values were filled in
    // the same order and share the index.
    for (std::size_t i = 0; i < axes.leftTicks.size(); ++i)
        axes.leftTicks[i].position = mapping.toPosition(bottomMinimum, left.values[i]).y();

    // Bottom axis: as many labels as fit side by side with some space between them.
    const int spacing = metrics.horizontalAdvance(QLatin1Char('0')) * 2;
    // A generous first guess of one label per four digit widths: with digits 7 pixels wide, a 560
    // pixel plot starts at 560 / 28 = 20. The loop then lowers the count until the real labels
    // fit.
    int bottomCount = std::max(2, plotWidth / (spacing * 2));
    for (;;) {
        axes.bottomTicks.clear();
        const AxisTicks bottom = axisTicks(bottomMinimum, bottomMaximum, bottomCount);
        int needed = 0;
        for (double value : bottom.values) {
            QString label = tickLabel(locale, value, labelDecimals(bottom.step));
            const int width = metrics.horizontalAdvance(label);
            needed += width + spacing;
            axes.bottomTicks.push_back({mapping.toPosition(value, leftMinimum).x(), std::move(label), width});
        }
        if (needed <= plotWidth || bottomCount <= 2)
            break;
        // Continues from the number of ticks really produced if that is smaller, which skips
        // counts likely to give the same ticks: 20 asked and 12 received leads to 11. The count
        // falls on each pass, so the loop ends, at the latest with 2, which is accepted whatever
        // the width.
        bottomCount = std::max(2, std::min(bottomCount, int(axes.bottomTicks.size())) - 1);
    }

    axes.valid = true;
    return axes;
}

// Behind each saturated stretch, a light red band over the plot's height: at full scale the
// stretch itself runs along the plot's top edge, where a few red pixels are easily missed.
void ChartWidget::drawSaturatedBands(QPainter &painter, const QRectF &plot) const
{
    // Reads the runs left in m_polyline, so paintEvent() must have reduced the current series
    // first.
    for (const ColourRun &run : m_polyline.runs) {
        if (!run.marked || run.count < 2)
            continue;
        // The extremes are searched for because a run's points need not be in order of x; its
        // first and last point may not be its edges.
        const auto [left, right] = std::minmax_element(
            m_polyline.points.begin() + std::ptrdiff_t(run.first),
            m_polyline.points.begin() + std::ptrdiff_t(run.first + run.count),
            [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
        // As wide as the red line at least, so that a narrow stretch keeps its band.
        const double middle = (left->x() + right->x()) / 2;
        // A stretch from 100 to 101 has its middle at 100.5 and a half width raised to 2, so its
        // band covers 98.5 to 102.5.
        const double half = std::max((right->x() - left->x()) / 2, kMarkedWidth);
        painter.fillRect(QRectF(middle - half, plot.top(), 2 * half, plot.height()), kSaturatedBand);
    }
}

void ChartWidget::drawAxes(QPainter &painter, const Layout &axes) const
{
    const QRectF &plot = axes.mapping.plot;
    const QPalette &colours = palette();
    // The whole widget is filled, margins included, since Qt does not clear it under
    // WA_OpaquePaintEvent.
    painter.fillRect(rect(), colours.color(QPalette::Window));
    painter.fillRect(plot, colours.color(QPalette::Base));

    painter.setPen(QPen(gridColour(colours), 0));
    for (const AxisTick &tick : axes.leftTicks)
        painter.drawLine(QPointF(plot.left(), tick.position), QPointF(plot.right(), tick.position));
    for (const AxisTick &tick : axes.bottomTicks)
        painter.drawLine(QPointF(tick.position, plot.top()), QPointF(tick.position, plot.bottom()));

    // Drawn after the grid so that the frame covers grid lines falling on the plot's edges. A pen
    // of width 0 is cosmetic: one device pixel at any scale.
    painter.setPen(QPen(colours.color(QPalette::WindowText), 0));
    painter.drawRect(plot);

    const QFontMetrics metrics = fontMetrics();
    // Text is placed by its baseline, so centring it on a tick means moving down by half of ascent
    // minus descent: 12 and 4 give 4 pixels.
    const double textMiddle = (metrics.ascent() - metrics.descent()) / 2.0;
    for (const AxisTick &tick : axes.leftTicks) {
        painter.drawLine(QPointF(plot.left() - kTickLength, tick.position),
                         QPointF(plot.left(), tick.position));
        painter.drawText(QPointF(plot.left() - kTickLength - kLabelGap - tick.labelWidth,
                                 tick.position + textMiddle),
                         tick.label);
    }
    const double baseline = plot.bottom() + kTickLength + kLabelGap + metrics.ascent();
    for (const AxisTick &tick : axes.bottomTicks) {
        painter.drawLine(QPointF(tick.position, plot.bottom()),
                         QPointF(tick.position, plot.bottom() + kTickLength));
        // Labels at the ends are pushed inwards to stay inside the widget. The inner maximum keeps
        // the upper limit from dropping below 0 for a label wider than the widget, which
        // std::clamp does not allow.
        const double left = std::clamp(tick.position - tick.labelWidth / 2.0, 0.0,
                                       std::max(0.0, double(width() - tick.labelWidth)));
        painter.drawText(QPointF(left, baseline), tick.label);
    }
    if (m_axisTitles || m_titlesOnScreen)
        drawAxisTitles(painter, plot, baseline + metrics.descent() + kLabelGap);
}

void ChartWidget::drawAxisTitles(QPainter &painter, const QRectF &plot, double belowLabels) const
{
    const QFontMetrics metrics = fontMetrics();
    const QString bottom = QStringLiteral("Wavelength (nm)");
    const QString &left = m_valueTitle;
    painter.drawText(
        QPointF(plot.center().x() - metrics.horizontalAdvance(bottom) / 2.0, belowLabels + metrics.ascent()), bottom);
    painter.save();
    // After the quarter turn the text runs upwards from this point, so it starts half its length
    // below the plot's centre: a title 60 long around y 200 runs from 230 to 170. The x offset of
    // one ascent keeps the letters' tops inside the left edge.
    painter.translate(metrics.ascent(), plot.center().y() + metrics.horizontalAdvance(left) / 2.0);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), left);
    painter.restore();
}

const QImage &ChartWidget::background(const Layout &axes)
{
    if (m_backgroundGeneration == axes.generation)
        return m_background;
    // The image is sized in device pixels: 600 by 400 at a ratio of 1.5 gives 900 by 600. Setting
    // the same ratio on it below lets drawAxes() keep working in logical coordinates.
    const QSize pixels = (QSizeF(axes.size) * axes.mapping.pixelRatio).toSize();
    if (m_background.size() != pixels)
        m_background = QImage(pixels, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(axes.mapping.pixelRatio);
    QPainter painter(&m_background);
    // A painter on an image does not take over the widget's font, yet the margins and label widths
    // were measured with it.
    painter.setFont(font());
    drawAxes(painter, axes);
    m_backgroundGeneration = axes.generation;
    return m_background;
}

void ChartWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Layout &axes = layout();
    // This opaque image covers the entire widget and thereby wipes the previous frame, lines and
    // read-out included.
    painter.drawImage(QPointF(0, 0), background(axes));

    // Done at every paint, since new points can arrive without any change of layout. The bands and
    // both line passes below use the result.
    reducePolyline(m_series->view(), axes.mapping, m_polyline);

    // Speed over smoothness: a spectrum is redrawn many times a second.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The frame's right and bottom lines lie just outside the rectangle's own area; the extra
    // pixel keeps points on those edges from being cut off.
    painter.setClipRect(axes.mapping.plot.adjusted(0, 0, 1, 1));
    // Bands go first so that the held traces and the live line are drawn over them.
    drawSaturatedBands(painter, axes.mapping.plot);
    drawOverlays(painter, axes.mapping);
    // The plain line first, marked stretches after it: where the line folds back within a pixel
    // column, a short red stretch must stay visible on top of the black.
    for (bool marked : {false, true}) {
        painter.setPen(marked ? QPen(kMarkedColour, kMarkedWidth) : QPen(palette().color(QPalette::Text), 0));
        for (const ColourRun &run : m_polyline.runs) {
            if (run.count >= 2 && run.marked == marked)
                painter.drawPolyline(m_polyline.points.data() + run.first, int(run.count));
        }
    }

    drawPeakLabels(painter, axes.mapping);
    drawLegend(painter, axes.mapping.plot);

    if (m_drag == Drag::Zoom && m_dragMoved) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 0, Qt::DashLine));
        painter.setBrush(kRubberBandFill);
        // Dragging up or to the left gives a negative width or height, which normalized() turns
        // round.
        painter.drawRect(QRectF(m_pressPosition, m_dragPosition).normalized());
        // The brush is reset so that shapes drawn afterwards for the read-out do not inherit the
        // translucent fill.
        painter.setBrush(Qt::NoBrush);
    }
    Readout readout;
    if (findReadout(readout))
        drawReadout(painter, axes, readout);
}
