#include "acceptance_pdf.h"

#include "acceptance/check_verdict.h"
#include "files/whole_file.h"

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

QString numberText(double value)
{
    return std::isfinite(value) ? QString::number(value, 'g', 4) : QStringLiteral("-");
}

// A plot frame: axes with their ranges and labels, and the mapping of data into it.
class Plot {
public:
    Plot(QPainter &painter, const QRectF &area, const QString &title, const QString &xLabel, const QString &yLabel,
         double x0, double x1, double y0, double y1)
        : m_painter(painter)
    {
        if (!(x1 > x0))
            x1 = x0 + 1;
        if (!(y1 > y0))
            y1 = y0 + 1;
        m_x0 = x0, m_x1 = x1, m_y0 = y0, m_y1 = y1;
        const double margin = area.width() * 0.14;
        m_canvas = QRectF(area.left() + margin, area.top() + margin * 0.6, area.width() - margin * 1.2,
                          area.height() - margin * 1.5);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(m_canvas);
        painter.drawText(QRectF(area.left(), area.top(), area.width(), margin * 0.5), Qt::AlignCenter, title);
        painter.drawText(QRectF(m_canvas.left(), m_canvas.bottom() + margin * 0.35, m_canvas.width(), margin * 0.4),
                         Qt::AlignCenter, xLabel);
        painter.save();
        painter.translate(area.left() + margin * 0.2, m_canvas.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-m_canvas.height() / 2, -margin * 0.2, m_canvas.height(), margin * 0.4), Qt::AlignCenter, yLabel);
        painter.restore();
        for (int k = 0; k <= 4; ++k) {
            const double x = x0 + (x1 - x0) * k / 4, y = y0 + (y1 - y0) * k / 4;
            const QPointF bottom = map(x, y0), left = map(x0, y);
            painter.drawLine(bottom, bottom + QPointF(0, 12));
            painter.drawText(QRectF(bottom.x() - 150, bottom.y() + 14, 300, 50), Qt::AlignHCenter | Qt::AlignTop, numberText(x));
            painter.drawLine(left, left - QPointF(12, 0));
            painter.drawText(QRectF(left.x() - 330, left.y() - 25, 310, 50), Qt::AlignRight | Qt::AlignVCenter, numberText(y));
        }
        painter.setClipRect(m_canvas);
    }
    ~Plot() { m_painter.setClipping(false); }

    QPointF map(double x, double y) const
    {
        return {m_canvas.left() + (x - m_x0) / (m_x1 - m_x0) * m_canvas.width(),
                m_canvas.bottom() - (y - m_y0) / (m_y1 - m_y0) * m_canvas.height()};
    }

private:
    QPainter &m_painter;
    QRectF m_canvas;
    double m_x0, m_x1, m_y0, m_y1;
};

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
    if (!std::isfinite(low))
        return {0.0, 1.0};
    const double pad = (high - low) * 0.08 + 1e-9;
    return {fromZero && low == 0.0 ? 0.0 : low - pad, high + pad};
}

void darkHistogram(QPainter &painter, const QRectF &area, const std::vector<double> &means)
{
    const auto [low, high] = rangeOf(means);
    constexpr int Bins = 40;
    std::vector<double> counts(Bins, 0.0);
    for (double value : means) {
        const int bin = std::clamp(int((value - low) / (high - low) * Bins), 0, Bins - 1);
        counts[std::size_t(bin)] += 1;
    }
    const double top = std::max(1.0, *std::max_element(counts.begin(), counts.end()));
    Plot plot(painter, area, QStringLiteral("Dark signal per pixel"), QStringLiteral("counts"), QStringLiteral("pixels"),
              low, high, 0, top * 1.1);
    painter.setPen(QPen(Qt::darkBlue, 2));
    painter.setBrush(QColor(120, 150, 220));
    for (int bin = 0; bin < Bins; ++bin) {
        const double x0 = low + (high - low) * bin / Bins, x1 = low + (high - low) * (bin + 1) / Bins;
        painter.drawRect(QRectF(plot.map(x0, counts[std::size_t(bin)]), plot.map(x1, 0)));
    }
    painter.setBrush(Qt::NoBrush);
}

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
    painter.drawLine(plot.map(x0, plots.transferOffset + plots.transferGain * x0),
                     plot.map(x1, plots.transferOffset + plots.transferGain * x1));
    painter.setPen(QPen(Qt::darkBlue, 3));
    for (std::size_t i = 0; i < x.size(); ++i)
        painter.drawEllipse(plot.map(x[i], y[i]), 14, 14);
}

void linearityResiduals(QPainter &painter, const QRectF &area, const std::vector<SweepPoint> &sweep)
{
    std::vector<double> x, y;
    for (const SweepPoint &point : sweep) {
        x.push_back(point.integrationMs);
        y.push_back(point.deviationPercent);
    }
    y.push_back(0.0);
    const auto [x0, x1] = rangeOf(x);
    const auto [y0, y1] = rangeOf(y);
    Plot plot(painter, area, QStringLiteral("Linearity residuals"), QStringLiteral("integration time (ms)"),
              QStringLiteral("deviation from the line (%)"), x0, x1, y0, y1);
    painter.setPen(QPen(Qt::darkGray, 2, Qt::DashLine));
    painter.drawLine(plot.map(x0, 0), plot.map(x1, 0));
    painter.setPen(QPen(Qt::darkBlue, 3));
    QPainterPath path;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const QPointF point = plot.map(x[i], sweep[i].deviationPercent);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
        painter.drawEllipse(point, 14, 14);
    }
    painter.drawPath(path);
}

void lineResiduals(QPainter &painter, const QRectF &area, const std::vector<LineMatch> &lines)
{
    std::vector<double> x, y{0.0};
    for (const LineMatch &line : lines) {
        x.push_back(line.tabulatedNm);
        y.push_back(line.residualNm());
    }
    const auto [x0, x1] = rangeOf(x);
    const auto [y0, y1] = rangeOf(y);
    Plot plot(painter, area, QStringLiteral("Line residuals"), QStringLiteral("tabulated wavelength (nm)"),
              QStringLiteral("centroid - tabulated (nm)"), x0, x1, y0, y1);
    painter.setPen(QPen(Qt::darkGray, 2, Qt::DashLine));
    painter.drawLine(plot.map(x0, 0), plot.map(x1, 0));
    painter.setPen(QPen(Qt::darkBlue, 3));
    for (const LineMatch &line : lines) {
        const QPointF point = plot.map(line.tabulatedNm, line.residualNm());
        painter.drawLine(plot.map(line.tabulatedNm, 0), point);
        painter.drawEllipse(point, 14, 14);
    }
}

// Page coordinates: an A4 page 2480 units wide (300 dpi), whatever the device.
constexpr double PageWidth = 2480;
constexpr double PageHeight = 3508;

QFont pageFont(double pixels, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(int(pixels));
    font.setBold(bold);
    return font;
}

}  // namespace

void drawAcceptanceSummary(QPainter &painter, const AcceptanceReport &report, const std::function<void()> &newPage)
{
    const QRectF page(0, 0, PageWidth, PageHeight);
    const double line = 66;
    painter.setFont(pageFont(75, true));
    painter.setPen(Qt::black);
    double y = 0;
    painter.drawText(QRectF(0, y, page.width(), line * 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Acceptance test: %1").arg(report.serialNumber));
    painter.setPen(report.pass() ? QColor(0, 120, 0) : QColor(180, 0, 0));
    painter.drawText(QRectF(0, y, page.width(), line * 2), Qt::AlignRight | Qt::AlignVCenter,
                     report.pass() ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    painter.setPen(Qt::black);
    y += line * 2.5;
    const QFont font = pageFont(38, false);
    painter.setFont(font);
    const QStringList facts = {
        QStringLiteral("Detector: %1 (code %2), %3 pixels").arg(report.detectorName).arg(report.detectorCode).arg(report.pixels),
        QStringLiteral("Versions: FPGA %1, firmware %2, library %3").arg(report.fpgaVersion, report.firmwareVersion, report.libraryVersion),
        QStringLiteral("Limits: %1").arg(report.limitsName),
        QStringLiteral("Run: %1 to %2 (%3 s)%4").arg(report.startTime, report.endTime).arg(report.durationSeconds, 0, 'f', 1)
            .arg(report.stopped ? QStringLiteral(", stopped by the operator") : QString()),
        QStringLiteral("Raw frames: %1/").arg(report.recordingsFolder),
    };
    for (const QString &fact : facts) {
        painter.drawText(QRectF(0, y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, fact);
        y += line;
    }
    y += line * 0.5;

    const double columns[] = {0, 0.16, 0.24, 0.66, 0.84};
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
        if (y > page.height() - line * 3 && newPage) {
            newPage();
            y = 0;
        }
        bool first = true;
        for (const Figure &figure : check.figures) {
            const QString limit = figure.judged() ? (figure.bound == Figure::Bound::AtMost ? QStringLiteral("\u2264 ")
                                                                                           : QStringLiteral("\u2265 ")) +
                                                        numberText(figure.limit)
                                                  : QString();
            painter.setPen(first && !check.pass() ? QColor(180, 0, 0) : QColor(Qt::black));
            row({first ? check.id : QString(), first ? verdictText(check) : QString(),
                 figure.name, (numberText(figure.value) + QLatin1Char(' ') + figure.unit).trimmed(), limit},
                false);
            first = false;
        }
        painter.setPen(Qt::black);
        if (check.figures.empty())
            row({check.id, verdictText(check), check.note, QString(), QString()}, false);
        else if (!check.note.isEmpty())
            row({QString(), QString(), check.note, QString(), QString()}, false);
    }
}

void drawAcceptancePlots(QPainter &painter, const AcceptanceReport &report)
{
    painter.setFont(pageFont(36, false));
    const double half = PageWidth / 2, tall = PageHeight / 3;
    darkHistogram(painter, QRectF(0, 0, half, tall), report.plots.darkMeans);
    transferCurve(painter, QRectF(half, 0, half, tall), report.plots);
    linearityResiduals(painter, QRectF(0, tall, half, tall), report.plots.sweep);
    lineResiduals(painter, QRectF(half, tall, half, tall), report.plots.lines);
}

QImage acceptanceSummaryImage(const AcceptanceReport &report, int width)
{
    QImage image(width, int(width * PageHeight / PageWidth), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(width / PageWidth, width / PageWidth);
    drawAcceptanceSummary(painter, report, {});
    return image;
}

bool writeAcceptancePdf(const AcceptanceReport &report, const QString &path, QString &error)
{
    // Made in memory and written whole, so that a full disk leaves no cut-off PDF.
    QByteArray pdf;
    QBuffer file(&pdf);
    file.open(QIODevice::WriteOnly);
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(Resolution);
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("Acceptance test of %1").arg(report.serialNumber));
    writer.setCreator(QStringLiteral("mx7730"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = QStringLiteral("Cannot write %1").arg(path);
        return false;
    }
    const double scale = std::min(writer.width() / PageWidth, writer.height() / PageHeight);
    painter.scale(scale, scale);
    drawAcceptanceSummary(painter, report, [&writer] { writer.newPage(); });
    writer.newPage();
    drawAcceptancePlots(painter, report);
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
