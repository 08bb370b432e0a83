/*
 * Draws an acceptance report as a summary, with verdict, facts and a table of checks, and as a
 * page of four plots followed by the recordings' checksums. The drawing functions work in fixed
 * page units of 2480 by 3508, and their callers scale the painter to an image or a PDF page first.
 * A plot function works out its data range with rangeOf(), lets a Plot draw the frame, and then
 * places its data through Plot::map(). The painter's font, pen and brush are shared state that
 * passes from one function to the next, so the order of the drawing calls matters. The PDF is
 * built in memory and reaches the disk once it is finished.
 */
#include "acceptance_pdf.h"

#include "acceptance/check_verdict.h"
#include "files/whole_file.h"
#include "plot_layout.h"

#include <QBuffer>
#include <QImage>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Resolution = 300;   // dots per inch of the page's coordinates

// Four significant digits, so 0.0123456 prints as 0.01235 and 123456 as 1.235e+05. NaN and
// infinity print as a dash.
QString numberText(double value)
{
    return std::isfinite(value) ? QString::number(value, 'g', 4) : QStringLiteral("-");
}

// A plot frame: axes at round ticks with their labels and titles, none over another, and the
// mapping of data into it.
class Plot {
public:
    // The layout is measured with the font the painter has now, so the caller sets the font before
    // making a Plot. While the Plot lives, drawing is clipped to its canvas; its destructor lifts
    // the clip, so one Plot must be gone before the next is made on the same painter.
    Plot(QPainter &painter, const QRectF &area, const QString &title, const QString &xLabel, const QString &yLabel,
         double x0, double x1, double y0, double y1)
        : m_painter(painter),
          m_layout(layoutPlot(QFontMetricsF(painter.font(), painter.device()), area, title, xLabel, yLabel, x0, x1, y0, y1))
    {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(m_layout.canvas);
        // Page y grows downwards: these ticks hang 12 units below their points, and the y ticks
        // reach 12 units to the left.
        for (const QPointF &at : m_layout.xTicks)
            painter.drawLine(at, at + QPointF(0, 12));
        for (const QPointF &at : m_layout.yTicks)
            painter.drawLine(at, at - QPointF(12, 0));
        for (const PlotText &text : m_layout.texts) {
            if (!text.vertical) {
                // Upright text wholly left of the canvas is set flush right, against the axis;
                // other upright text is centred in its box.
                const bool onTheLeft = text.rect.right() < m_layout.canvas.left();
                painter.drawText(text.rect, (onTheLeft ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter, text.text);
                continue;
            }
            painter.save();
            // The origin moves to the middle of the box before the turn, and width and height
            // change places in the turned system. A box 40 wide and 600 high is drawn as a
            // rectangle from (-300, -20), 600 wide and 40 high, reading upwards.
            painter.translate(text.rect.center());
            painter.rotate(-90);
            painter.drawText(QRectF(-text.rect.height() / 2, -text.rect.width() / 2, text.rect.height(), text.rect.width()),
                             Qt::AlignCenter, text.text);
            painter.restore();
        }
        // Set last, because the ticks and labels above lie outside the canvas and would be cut
        // away.
        painter.setClipRect(m_layout.canvas);
    }
    ~Plot() { m_painter.setClipping(false); }

    QPointF map(double x, double y) const { return m_layout.map(x, y); }
    double left() const { return m_layout.x.low; }
    double right() const { return m_layout.x.high; }
    // A limit: a dashed red line across the plot at `y`.
    void limitLine(double y) const
    {
        m_painter.save();
        m_painter.setPen(QPen(QColor(200, 0, 0), 3, Qt::DashLine));
        m_painter.drawLine(map(left(), y), map(right(), y));
        m_painter.restore();
    }

private:
    QPainter &m_painter;
    PlotLayout m_layout;
};

// A point's marker: hollow blue when within its limit, filled red when past it.
void marker(QPainter &painter, const QPointF &at, bool failed)
{
    // Saved and restored, so that a caller can go on drawing with its own pen and brush between
    // markers.
    painter.save();
    painter.setPen(QPen(failed ? QColor(200, 0, 0) : QColor(Qt::darkBlue), 3));
    painter.setBrush(failed ? QColor(200, 0, 0) : QColor(Qt::transparent));
    painter.drawEllipse(at, failed ? 18 : 14, failed ? 18 : 14);
    painter.restore();
}

// The limit of a report's figure, NaN when the report has none.
double limitOf(const AcceptanceReport &report, const QString &check, const QString &figure)
{
    // The first figure that matches both names decides. Callers test the result with isfinite()
    // before drawing limit lines, and a comparison with NaN is false, so without a limit no marker
    // turns red.
    for (const CheckResult &result : report.checks)
        if (result.id == check)
            for (const Figure &f : result.figures)
                if (f.name == figure)
                    return f.limit;
    return std::nan("");
}

// The axis range for some values, widened by 8 % of their span at both ends: 100 to 200 gives 92
// to 208. With fromZero the range takes in zero and an unpadded zero stays its lower end: values
// up to 200 then give 0 to 216. Values that are not finite are passed over.
template <class Values>
std::pair<double, double> rangeOf(const Values &values, bool fromZero = false)
{
    double low = fromZero ? 0.0 : INFINITY, high = fromZero ? 0.0 : -INFINITY;
    for (double value : values) {
        if (!std::isfinite(value))
            continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Still infinite when no finite value came and fromZero is off; the plot then gets the range 0
    // to 1 to draw an empty frame.
    if (!std::isfinite(low))
        return {0.0, 1.0};
    // The tiny constant keeps the range from having no width when the values are equal, since
    // darkHistogram() divides by that width.
    const double pad = (high - low) * 0.08 + 1e-9;
    return {fromZero && low == 0.0 ? 0.0 : low - pad, high + pad};
}

// Counts the pixels' mean dark signals in 40 equal bins over the padded range and draws one bar
// per bin.
void darkHistogram(QPainter &painter, const QRectF &area, const std::vector<double> &means)
{
    const auto [low, high] = rangeOf(means);
    constexpr int Bins = 40;
    std::vector<double> counts(Bins, 0.0);
    for (double value : means) {
        // With a range of 92 to 208, a mean of 100 lands at 8 / 116 * 40 = 2.76, which is bin 2.
        // The clamp keeps a value at the very edge inside the array.
        const int bin = std::clamp(int((value - low) / (high - low) * Bins), 0, Bins - 1);
        counts[std::size_t(bin)] += 1;
    }
    // At least 1, so that the y axis has a height even when there are no pixels to count. The axis
    // then ends 10 % above the tallest bar.
    const double top = std::max(1.0, *std::max_element(counts.begin(), counts.end()));
    Plot plot(painter, area, QStringLiteral("Dark signal per pixel"), QStringLiteral("mean dark signal (counts)"),
              QStringLiteral("pixels"), low, high, 0, top * 1.1);
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.setBrush(QColor(120, 150, 220));
    for (int bin = 0; bin < Bins; ++bin) {
        const double x0 = low + (high - low) * bin / Bins, x1 = low + (high - low) * (bin + 1) / Bins;
        // From the bar's top left corner, at its count, to its bottom right corner on the zero
        // line.
        painter.drawRect(QRectF(plot.map(x0, counts[std::size_t(bin)]), plot.map(x1, 0)));
    }
    // The fill is taken off again: the circles of transferCurve() and the path of
    // linearityResiduals() use the painter's brush and would be filled with it.
    painter.setBrush(Qt::NoBrush);
}

// Plots the variance against the mean of the transfer points, both axes from zero, with the
// straight line given by the report's gain and offset. The line is not fitted here.
void transferCurve(QPainter &painter, const QRectF &area, const AcceptancePlots &plots)
{
    std::vector<double> x, y;
    for (const PhotonTransferPoint &point : plots.transfer) {
        x.push_back(point.mean);
        y.push_back(point.variance);
    }
    const auto [x0, x1] = rangeOf(x, true);
    const auto [y0, y1] = rangeOf(y, true);
    Plot plot(painter, area, QStringLiteral("Photon transfer (gain %1 counts/e-)").arg(numberText(plots.transferGain)),
              QStringLiteral("mean signal (counts)"), QStringLiteral("temporal variance (counts\u00b2)"), x0, x1, y0, y1);
    painter.setPen(QPen(Qt::darkGray, 3, Qt::DashLine));
    // Two end points are enough for a straight line: offset + gain * x at the left and right ends
    // of the axis. Where it leaves the y range, the plot's clip cuts it.
    painter.drawLine(plot.map(plot.left(), plots.transferOffset + plots.transferGain * plot.left()),
                     plot.map(plot.right(), plots.transferOffset + plots.transferGain * plot.right()));
    painter.setPen(QPen(Qt::darkBlue, 3));
    for (std::size_t i = 0; i < x.size(); ++i)
        painter.drawEllipse(plot.map(x[i], y[i]), 14, 14);
}

// Plots the deviation in percent against the integration time, the points joined in the order of
// the sweep, with the limit drawn on both sides of zero.
void linearityResiduals(QPainter &painter, const QRectF &area, const std::vector<SweepPoint> &sweep, double limit)
{
    std::vector<double> x, y;
    for (const SweepPoint &point : sweep) {
        x.push_back(point.integrationMs);
        y.push_back(point.deviationPercent);
    }
    // Zero and both limits join y to widen the axis, so that their lines lie inside the plot.
    // Deviations from -0.2 to 0.4 with a limit of 1 give -1 to 1, padded to -1.16 to 1.16. From
    // here on y holds more entries than the sweep, and the loops below run over the sweep instead.
    y.push_back(0.0);
    if (std::isfinite(limit)) {
        y.push_back(limit);
        y.push_back(-limit);
    }
    const auto [x0, x1] = rangeOf(x);
    const auto [y0, y1] = rangeOf(y);
    Plot plot(painter, area, QStringLiteral("Linearity residuals"), QStringLiteral("integration time (ms)"),
              QStringLiteral("deviation from the line (%)"), x0, x1, y0, y1);
    painter.setPen(QPen(Qt::darkGray, 2, Qt::DashLine));
    painter.drawLine(plot.map(plot.left(), 0), plot.map(plot.right(), 0));
    if (std::isfinite(limit)) {
        plot.limitLine(limit);
        plot.limitLine(-limit);
    }
    painter.setPen(QPen(Qt::darkBlue, 3));
    QPainterPath path;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const QPointF point = plot.map(x[i], sweep[i].deviationPercent);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    // drawPath() would also fill the shape with the painter's brush; it comes out as a plain line
    // because no brush is set here.
    painter.drawPath(path);
    // Drawn after the path, so that the markers lie on top of it. A deviation equal to the limit
    // still counts as within it.
    for (std::size_t i = 0; i < sweep.size(); ++i)
        marker(painter, plot.map(x[i], sweep[i].deviationPercent), std::abs(sweep[i].deviationPercent) > limit);
}

// Shows how far the found lines lie from their tabulated wavelengths: a stem runs from zero to the
// residual, with a marker at its end. Zero and a finite limit are put among the y values so that
// the axis covers them.
void lineResiduals(QPainter &painter, const QRectF &area, const std::vector<LineMatch> &lines, double limit)
{
    std::vector<double> x, y{0.0};
    for (const LineMatch &line : lines) {
        x.push_back(line.tabulatedNm);
        y.push_back(line.residualNm());
    }
    if (std::isfinite(limit)) {
        y.push_back(limit);
        y.push_back(-limit);
    }
    const auto [x0, x1] = rangeOf(x);
    const auto [y0, y1] = rangeOf(y);
    Plot plot(painter, area, QStringLiteral("Line residuals"), QStringLiteral("tabulated wavelength (nm)"),
              QStringLiteral("centroid - tabulated (nm)"), x0, x1, y0, y1);
    painter.setPen(QPen(Qt::darkGray, 2, Qt::DashLine));
    painter.drawLine(plot.map(plot.left(), 0), plot.map(plot.right(), 0));
    if (std::isfinite(limit)) {
        plot.limitLine(limit);
        plot.limitLine(-limit);
    }
    for (const LineMatch &line : lines) {
        const QPointF point = plot.map(line.tabulatedNm, line.residualNm());
        // Set again for each stem, in dark blue, because the pen left from the zero line is grey
        // and dashed.
        painter.setPen(QPen(Qt::darkBlue, 3));
        painter.drawLine(plot.map(line.tabulatedNm, 0), point);
        marker(painter, point, std::abs(line.residualNm()) > limit);
    }
}

// Page coordinates: an A4 page 2480 units wide (300 dpi), whatever the device.
constexpr double PageWidth = 2480;
// The height of A4 in the same units: 297 mm / 25.4 * 300 = 3507.9, rounded up.
constexpr double PageHeight = 3508;

// Sized in pixels, not points, so that the text follows the page units and the painter's scale,
// and its proportion to the page is the same in the image and the PDF.
QFont pageFont(double pixels, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(int(pixels));
    font.setBold(bold);
    // No ligatures: a checksum's "ff" or "fi" must come out of the PDF as the letters it is.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

// Draws from the top down, with y as the upper edge of what comes next. newPage may be empty: the
// table then goes on down the same page without a break, as acceptanceSummaryImage() uses it.
// Otherwise it must move the painter's device to a fresh page.
void drawAcceptanceSummary(QPainter &painter, const AcceptanceReport &report, const std::function<void()> &newPage)
{
    const QRectF page(0, 0, PageWidth, PageHeight);
    const double line = 60;
    painter.setFont(pageFont(75, true));
    painter.setPen(Qt::black);
    double y = 0;
    painter.drawText(QRectF(0, y, page.width(), line * 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Acceptance test: %1").arg(report.serialNumber));
    const RunVerdict verdict = verdictOf(report);
    const QColor verdictColour = verdict == RunVerdict::Pass   ? QColor(0, 120, 0)
                                 : verdict == RunVerdict::Fail ? QColor(180, 0, 0)
                                                               : QColor(170, 100, 0);
    painter.setPen(verdictColour);
    // Shares its box with the title: the title stands at the left, the verdict at the right, and y
    // moves on after both.
    painter.drawText(QRectF(0, y, page.width(), line * 2), Qt::AlignRight | Qt::AlignVCenter, verdictText(verdict));
    painter.setPen(Qt::black);
    y += line * 2.5;

    // At a glance: what failed, or what could not be measured and what to do.
    painter.setFont(pageFont(42, true));
    QStringList glance;
    // Failures are gathered first and checks without a measurement in a second pass, so that
    // failures head the list whatever the order of the checks.
    for (const CheckResult &check : report.checks) {
        const CheckVerdict checkVerdict = verdictOf(check);
        const Figure *headline = check.headline();
        if (checkVerdict == CheckVerdict::Fail && headline)
            glance << QStringLiteral("FAIL %1: %2 %3 %4 (%5 %6)")
                          .arg(check.id, headline->name, numberText(headline->value), headline->unit,
                               headline->bound == Figure::Bound::AtMost ? QStringLiteral("at most") : QStringLiteral("at least"),
                               numberText(headline->limit));
    }
    for (const CheckResult &check : report.checks)
        if (verdictOf(check) == CheckVerdict::NotMeasured)
            glance << QStringLiteral("NOT MEASURED %1: %2").arg(check.id, check.note);
    if (report.stopped)
        glance << QStringLiteral("Stopped by the operator before the end.");
    if (glance.isEmpty())
        glance << QStringLiteral("Every check passed.");
    for (const QString &text : glance) {
        // The colour follows from how the entry begins, so the words FAIL and NOT MEASURED put in
        // above must stay at the start of their texts.
        painter.setPen(text.startsWith(QLatin1String("FAIL")) ? QColor(180, 0, 0) : text.startsWith(QLatin1String("NOT"))
                                                                                      ? QColor(170, 100, 0)
                                                                                      : QColor(0, 120, 0));
        // Measured first, with the same font, width and flags as the drawing below. The box
        // returned may be higher than the three lines offered, and its height sets both the
        // drawing area and the step down, so a long entry does not run into the next.
        const QRectF box = painter.boundingRect(QRectF(0, y, page.width(), line * 3), Qt::AlignLeft | Qt::TextWordWrap, text);
        painter.drawText(QRectF(0, y, page.width(), box.height()), Qt::AlignLeft | Qt::TextWordWrap, text);
        y += box.height() + line * 0.2;
    }
    painter.setPen(Qt::black);
    y += line * 0.5;

    const QFont font = pageFont(38, false);
    painter.setFont(font);
    const QString limitsVersion = report.limitsVersion.isEmpty() ? QString() : QStringLiteral(" version %1").arg(report.limitsVersion);
    const QStringList facts = {
        QStringLiteral("Device: %1, %2 (code %3), %4 pixels")
            .arg(report.serialNumber, report.detectorName)
            .arg(report.detectorCode)
            .arg(report.pixels),
        QStringLiteral("Versions: FPGA %1, firmware %2, library %3").arg(report.fpgaVersion, report.firmwareVersion, report.libraryVersion),
        QStringLiteral("Record SHA-256: %1").arg(report.recordSha256.isEmpty() ? QStringLiteral("not read") : report.recordSha256),
        QStringLiteral("Limits: %1%2").arg(report.limitsName, limitsVersion),
        QStringLiteral("Limits SHA-256: %1").arg(report.limitsSha256),
        QStringLiteral("Run id: %1").arg(report.runId),
        QStringLiteral("Program version: %1; bench: %2; operator: %3").arg(report.programVersion, report.bench, report.operatorName),
        QStringLiteral("Run: %1 to %2 (%3 s)%4").arg(report.startTime, report.endTime).arg(report.durationSeconds, 0, 'f', 1)
            .arg(report.stopped ? QStringLiteral(", stopped by the operator") : QString()),
        QStringLiteral("Raw frames: %1/, %2 recordings (their SHA-256 on the next page)").arg(report.recordingsFolder).arg(report.recordings.size()),
    };
    for (const QString &fact : facts) {
        painter.drawText(QRectF(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, fact);
        y += line;
    }
    y += line * 0.5;

    // Left edges of the five columns as fractions of the page width; the last column ends at the
    // page's edge.
    const double columns[] = {0, 0.16, 0.24, 0.66, 0.84};
    // Draws one table row at y and moves y down by a line. It takes at most five cells, one per
    // column. The third cell runs from 0.24 * 2480 = 595 to 0.66 * 2480 = 1637, less a gap of 10.
    // The font is set on each call because a note drawn between rows leaves a smaller one.
    const auto row = [&](const QStringList &cells, bool bold) {
        painter.setFont(pageFont(38, bold));
        for (int c = 0; c < cells.size(); ++c) {
            const double left = columns[c] * page.width();
            const double right = (c + 1 < 5 ? columns[c + 1] : 1.0) * page.width();
            painter.drawText(QRectF(left, y, right - left - 10, line), Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
        }
        y += line;
    };
    row({QStringLiteral("check"), QStringLiteral("verdict"), QStringLiteral("figure"), QStringLiteral("value"),
         QStringLiteral("limit")},
        true);
    painter.drawLine(QPointF(0, y), QPointF(page.width(), y));
    for (const CheckResult &check : report.checks) {
        // Tested before a check begins: one that would start below 3508 - 180 = 3328 goes to the
        // top of a new page.
        if (y > page.height() - line * 3 && newPage) {
            newPage();
            y = 0;
        }
        // The check's name and verdict stand on its first figure's row; later rows leave them
        // blank, save for FAIL beside a figure that failed.
        bool first = true;
        for (const Figure &figure : check.figures) {
            const QString limit = figure.judged() ? (figure.bound == Figure::Bound::AtMost ? QStringLiteral("\u2264 ")
                                                                                           : QStringLiteral("\u2265 ")) +
                                                        numberText(figure.limit)
                                                  : QString();
            // The figure that failed is the one in red, whichever it is.
            painter.setPen(figure.failed() ? QColor(180, 0, 0) : QColor(Qt::black));
            row({first ? check.id : QString(), first ? verdictText(check) : figure.failed() ? QStringLiteral("FAIL") : QString(),
                 figure.name, (numberText(figure.value) + QLatin1Char(' ') + figure.unit).trimmed(), limit},
                false);
            first = false;
        }
        painter.setPen(Qt::black);
        // A check without figures still gets a row, so that its verdict shows in the table.
        if (check.figures.empty())
            row({check.id, verdictText(check), QString(), QString(), QString()}, false);
        if (!check.note.isEmpty()) {
            // The note across the rest of the row, wrapped: what to do must not be cut off.
            const QRectF area(columns[2] * page.width(), check.figures.empty() ? y - line : y, (1 - columns[2]) * page.width(),
                              line * 6);
            // Beside a check without figures the note starts on the row just drawn, in the free
            // columns; otherwise it starts below the last figure. Centring shifts the measured box
            // down within its area, so its height is used and its position is not.
            painter.setFont(pageFont(34, false));
            const QRectF box = painter.boundingRect(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, check.note);
            painter.drawText(QRectF(area.topLeft(), QSizeF(area.width(), std::max(line, box.height()))),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, check.note);
            // Counted from the note's own top. Without figures, a note of one line ends where the
            // row ended, and one 130 units high pushes y a further 70 down.
            y = area.top() + std::max(line, box.height());
        }
    }
}

// Fills one page: four plots, two by two, in the upper two thirds, and the list of recordings in
// the last third. The painter must already be scaled to page units.
void drawAcceptancePlots(QPainter &painter, const AcceptanceReport &report)
{
    painter.setFont(pageFont(36, false));
    const double half = PageWidth / 2, tall = PageHeight / 3;
    darkHistogram(painter, QRectF(0, 0, half, tall), report.plots.darkMeans);
    transferCurve(painter, QRectF(half, 0, half, tall), report.plots);
    // Both names must match the check's id and the figure's name in the report exactly. Otherwise
    // limitOf() gives NaN and the plot comes without limit lines.
    linearityResiduals(painter, QRectF(0, tall, half, tall), report.plots.sweep,
                       limitOf(report, QStringLiteral("linearity"), QStringLiteral("linearity error")));
    lineResiduals(painter, QRectF(half, tall, half, tall), report.plots.lines,
                  limitOf(report, QStringLiteral("wavelength"), QStringLiteral("largest residual")));

    // What the report refers to: the recordings of the frames, each with its checksum.
    painter.setFont(pageFont(30, false));
    painter.setPen(Qt::black);
    const double line = 42;
    double y = 2 * tall + line;
    painter.drawText(QRectF(0, y, PageWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Recordings (SHA-256)"));
    y += line;
    for (const ReportFile &file : report.recordings) {
        // Stops where another line would not fit on the page. The list starts at about 2423 and a
        // line takes 42, which leaves room for 25 recordings.
        if (y > PageHeight - line)
            break;
        painter.drawText(QRectF(0, y, PageWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1  %2").arg(file.sha256, file.name));
        y += line;
    }
}

// The summary alone as a picture, its height following from A4's proportions: a width of 1240
// gives a height of 1754 and a scale of 0.5.
QImage acceptanceSummaryImage(const AcceptanceReport &report, int width)
{
    QImage image(width, int(width * PageHeight / PageWidth), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white page has to be painted first.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(width / PageWidth, width / PageWidth);
    // An empty function for newPage, since an image has no second page to go on to.
    drawAcceptanceSummary(painter, report, {});
    return image;
}

// Returns false with error set when the PDF cannot be made or written; on success error is left
// untouched, so the caller passes it in empty.
bool writeAcceptancePdf(const AcceptanceReport &report, const QString &path, QString &error)
{
    // Made in memory and written whole, so that a full disk leaves no cut-off PDF.
    QByteArray pdf;
    QBuffer file(&pdf);
    file.open(QIODevice::WriteOnly);
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Page size, resolution and margins are set before the painter begins, since they decide the
    // width and height that the scale below is worked out from.
    writer.setResolution(Resolution);
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Acceptance test of %1").arg(report.serialNumber));
    writer.setCreator(QStringLiteral("mx7730"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    // The smaller ratio makes the whole page fit between the margins. Margins of 15 mm leave about
    // 2126 by 3154 dots, so the ratios are 0.857 and 0.899 and the width decides.
    const double scale = std::min(writer.width() / PageWidth, writer.height() / PageHeight);
    painter.scale(scale, scale);
    drawAcceptanceSummary(painter, report, [&writer] { writer.newPage(); });
    // The scale stays with the painter over a page change, so the plots are drawn in the same page
    // units.
    writer.newPage();
    drawAcceptancePlots(painter, report);
    // Ending the painter finishes the document in the buffer; before that, pdf would lack its
    // closing part and must not be written out.
    if (!painter.end()) {
        error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    const QString failure = writeWholeFile(path, pdf);
    if (!failure.isEmpty()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, failure);
        return false;
    }
    return true;
}
