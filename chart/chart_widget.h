// The spectrum chart: one line series over a fixed left axis and a bottom axis that is either
// automatic or fixed to a range, which the operator can zoom into, pan, read off and export. Drawn with plain QPainter polylines, because a spectrum arrives
// many times a second and each segment can carry its own colour (red where the detector saturates).
#pragma once

#include "polyline_reduction.h"
#include "spectrum/axis_ticks.h"
#include "spectrum/series_view.h"
#include "spectrum/spectrum_export.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class ChartWidget;
class QMenu;

// Another line drawn under the live one in a colour of its own and named in the legend: a held
// trace. The owner keeps the points valid until it hands the chart others.
struct ChartOverlay {
    SeriesView view;
    QColor colour;
    QString label;
};

// A line of the peak list, marked at its top with its wavelength.
struct ChartPeakLabel {
    double x = 0.0;
    double y = 0.0;
    QString text;
};

// The chart's line: a view of points its owner keeps (see SeriesView). A segment is drawn red
// exactly when the detector saturated at both of its ends.
class LineSeries : public QObject
{
    Q_OBJECT

public:
    explicit LineSeries(QObject *parent = nullptr);

    // Shows `view` from the next paint on, in place of what was shown; nothing is copied.
    void setView(const SeriesView &view);
    void clear();
    const SeriesView &view() const { return m_view; }

    qsizetype count() const { return qsizetype(m_view.count); }
    // Checked access; an index outside 0..count()-1 throws std::out_of_range.
    double x(qsizetype i) const;
    double y(qsizetype i) const;
    bool isSaturated(qsizetype i) const;
    // The colour of the segment ending at point i; the first point's colours nothing and is black.
    QColor colour(qsizetype i) const;

    // The smallest and largest finite x of the view; false when there is none.
    bool xRange(double &minimum, double &maximum) const;
    // The same for y.
    bool yRange(double &minimum, double &maximum) const;

signals:
    // Emitted when the chart is handed another view or cleared.
    void changed();

private:
    std::size_t checked(qsizetype i) const;

    SeriesView m_view;
    // Found on the first question after a change: only an automatic bottom axis asks.
    mutable bool m_xRangeKnown = false;
    mutable bool m_hasFiniteX = false;
    mutable double m_minX = 0.0;
    mutable double m_maxX = 0.0;
    mutable bool m_yRangeKnown = false;
    mutable bool m_hasFiniteY = false;
    mutable double m_minY = 0.0;
    mutable double m_maxY = 0.0;
};



class ChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChartWidget(QWidget *parent = nullptr);

    LineSeries *series() const { return m_series; }

    // The axes as the program set them; the operator's zoom does not change these.
    double leftAxisMinimum() const { return m_leftMinimum; }
    double leftAxisMaximum() const { return m_leftMaximum; }

    // The left axis fixed to a range (as it starts: the counts a detector gives), or following
    // the lines' finite values, rounded out to its ticks. Each ends any zoom.
    void setLeftAxisRange(double minimum, double maximum);
    void setLeftAxisAutomatic();
    bool isLeftAxisAutomatic() const { return m_leftAutomatic; }
    // What the values are: the left axis' title ("Counts"), the read-out's unit ("counts"), and
    // whether the titles show on screen too, not only in pictures.
    void setValueAxis(const QString &title, const QString &unit, bool titlesOnScreen);
    const QString &valueTitle() const { return m_valueTitle; }
    bool titlesOnScreen() const { return m_titlesOnScreen; }

    // Held traces under the live line, and a legend naming the live line `liveLabel` and each
    // trace; none: no legend.
    void setOverlays(std::vector<ChartOverlay> overlays, const QString &liveLabel);
    const std::vector<ChartOverlay> &overlays() const { return m_overlays; }
    // The lines of the peak list, each marked and labelled.
    void setPeakLabels(std::vector<ChartPeakLabel> labels);
    const std::vector<ChartPeakLabel> &peakLabels() const { return m_peakLabels; }
    // As last drawn: where each peak label's text went, in the order of peakLabels(), empty for
    // one left out because it would have covered the legend or a higher peak's label; and the
    // legend's box (empty without one).
    const std::vector<QRectF> &drawnPeakLabelBoxes() const { return m_drawnPeakLabelBoxes; }
    QRectF drawnLegendBox() const { return m_drawnLegendBox; }
    // Adds the owner's entries to the context menu each time it opens, after the chart's own.
    void setMenuExtension(std::function<void(QMenu &)> extend) { m_menuExtension = std::move(extend); }

    // Fixes the bottom axis to the given range and switches its automatic scaling off. A range
    // with minimum == maximum (for example 0 to 0 when no device is active) is drawn as a unit
    // range around that value. Ends any zoom.
    void setBottomAxisRange(double minimum, double maximum);
    // Lets the bottom axis follow the series' smallest and largest x again.
    void setBottomAxisAutomatic();
    bool isBottomAxisAutomatic() const { return m_bottomAutomatic; }
    // The range set by setBottomAxisRange() while fixed; the series' x range while automatic.
    double bottomAxisMinimum() const;
    double bottomAxisMaximum() const;

    // The ranges on screen: the axes' own (as drawn) until the operator zooms or pans, then
    // those the operator chose, kept for new spectra until the view is reset.
    double visibleBottomMinimum() const;
    double visibleBottomMaximum() const;
    double visibleLeftMinimum() const;
    double visibleLeftMaximum() const;
    bool isZoomed() const { return m_zoomed; }
    void setVisibleRange(double bottomMinimum, double bottomMaximum, double leftMinimum, double leftMaximum);
    void resetView();

    // The rectangle inside the axes where the line is drawn, where a value lands in it and which
    // value lies under a position, for the widget's current size and visible ranges.
    QRectF plotArea() const;
    QPointF mapToPosition(double x, double y) const;
    QPointF mapToValue(const QPointF &position) const;

    // What the read-out label shows for the mouse's position, empty while there is none.
    QString readoutText() const;

    // What the spectrum was measured with, written into its CSV file.
    void setSpectrumInfo(const SpectrumInfo &info) { m_info = info; }
    const SpectrumInfo &spectrumInfo() const { return m_info; }

    // The context menu's exports; a failed save is told through showMessage and leaves no file.
    // The dialogs start in the folder saved to last and suggest a name from the serial number and
    // the spectrum's time; a name without an extension gets the file type's.
    void copySpectrum() const;
    void saveSpectrumAsCsv();
    void savePictureAsPng();
    // The chart drawn at `size` for a picture: with axis titles, without the mouse's read-out.
    QImage picture(const QSize &size) const;

signals:
    // A save succeeded; `text` says so briefly.
    void exportSaved(const QString &text);

public:

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct AxisTick {
        double position;   // pixel coordinate along the axis
        QString label;
        int labelWidth;
    };
    // What the axes need for one widget size and one set of visible ranges; rebuilt only when
    // one of those changes, so that a repaint with a new spectrum does no text layout.
    struct Layout {
        QSize size;
        AxisMapping mapping;   // the visible ranges (bottom axis x, left axis y) on the plot
        bool valid = false;
        unsigned generation = 0;   // counts rebuilds: what was drawn for an older one is stale
        std::vector<AxisTick> leftTicks;
        std::vector<AxisTick> bottomTicks;
    };
    // The point under the mouse and what is drawn for it.
    struct Readout {
        std::size_t index = 0;
        QPointF position;
        QStringList lines;
    };
    enum class Drag { None, Zoom, Pan };

    void visibleRanges(double &bottomMinimum, double &bottomMaximum, double &leftMinimum,
                       double &leftMaximum) const;
    const Layout &layout() const;
    void drawAxes(QPainter &painter, const Layout &axes) const;
    void drawAxisTitles(QPainter &painter, const QRectF &plot, double belowLabels) const;
    void drawSaturatedBands(QPainter &painter, const QRectF &plot) const;
    void leftRange(double &minimum, double &maximum) const;
    void drawOverlays(QPainter &painter, const AxisMapping &mapping);
    void drawLegend(QPainter &painter, const QRectF &plot) const;
    QRectF legendBox(const QRectF &plot) const;
    void drawPeakLabels(QPainter &painter, const AxisMapping &mapping) const;
    QString chooseExportPath(const QString &caption, const QString &extension, const QString &filter);
    void reportSaved(const QString &what, const QString &path);
    const QImage &background(const Layout &axes);
    void drawReadout(QPainter &painter, const Layout &axes, const Readout &readout) const;
    bool findReadout(Readout &readout) const;
    void zoomAround(const QPointF &position, double factor);
    void showContextMenu(const QPointF &position);
    void createActions();

    LineSeries *m_series;
    double m_leftMinimum = -100.0;
    double m_leftMaximum = 16500.0;
    double m_bottomMinimum = 0.0;
    double m_bottomMaximum = 0.0;
    bool m_bottomAutomatic = true;
    bool m_leftAutomatic = false;
    QString m_valueTitle = QStringLiteral("Counts");
    QString m_valueUnit = QStringLiteral("counts");
    bool m_titlesOnScreen = false;

    bool m_zoomed = false;
    double m_viewBottomMinimum = 0.0;
    double m_viewBottomMaximum = 0.0;
    double m_viewLeftMinimum = 0.0;
    double m_viewLeftMaximum = 0.0;

    Drag m_drag = Drag::None;
    QPointF m_pressPosition;
    QPointF m_dragPosition;
    bool m_dragMoved = false;
    double m_panStart[4] = {};   // the visible ranges when the pan began

    bool m_hovering = false;
    QPointF m_hoverPosition;
    bool m_shiftHeld = false;
    bool m_peakPinned = false;   // "Measure peak here": the peak shown without Shift
    QPointF m_menuPosition;

    SpectrumInfo m_info;
    bool m_axisTitles = false;   // "Wavelength (nm)" and "Counts", drawn in pictures

    mutable Layout m_layout;
    // The axes, grid and labels drawn once per layout: copying them is far cheaper than drawing
    // the text again for every spectrum.
    QImage m_background;
    unsigned m_backgroundGeneration = 0;
    // Kept between paints so that drawing a spectrum allocates nothing once it has grown.
    Polyline m_polyline;
    std::vector<ChartOverlay> m_overlays;
    QString m_liveLabel;
    bool m_overlayRange = false;   // the overlays' finite y, for an automatic left axis
    double m_overlayMinimum = 0.0;
    double m_overlayMaximum = 0.0;
    Polyline m_overlayPolyline;
    std::vector<ChartPeakLabel> m_peakLabels;
    // The labels' texts laid out once: the same wavelengths come back frame after frame.
    mutable QHash<QString, QStaticText> m_peakLabelTexts;
    mutable std::vector<QRectF> m_drawnPeakLabelBoxes;
    mutable QRectF m_drawnLegendBox;
    std::function<void(QMenu &)> m_menuExtension;
};
