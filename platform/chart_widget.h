// The spectrum chart: one line series over a fixed left axis and a bottom axis that is either
// automatic or fixed to a range. Drawn with plain QPainter polylines, because a spectrum arrives
// many times a second and each segment can carry its own colour (red where the detector saturates).
#pragma once

#include "polyline_reduction.h"
#include "series_view.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <vector>

class ChartWidget;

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
};

// The ticks of an axis: multiples of a step of 1, 2 or 5 x 10^k.
struct AxisTicks {
    double step = 0.0;
    std::vector<double> values;   // ascending, all within the range
};
// The smallest such step for which at most `maxCount` ticks fall between `minimum` and `maximum`.
// No ticks for an empty, inverted or non-finite range.
AxisTicks axisTicks(double minimum, double maximum, int maxCount);

class ChartWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ChartWidget(QWidget *parent = nullptr);

    LineSeries *series() const { return m_series; }

    double leftAxisMinimum() const { return m_leftMinimum; }
    double leftAxisMaximum() const { return m_leftMaximum; }

    // Fixes the bottom axis to the given range and switches its automatic scaling off. A range
    // with minimum == maximum (for example 0 to 0 when no device is active) is drawn as a unit
    // range around that value.
    void setBottomAxisRange(double minimum, double maximum);
    // Lets the bottom axis follow the series' smallest and largest x again.
    void setBottomAxisAutomatic();
    bool isBottomAxisAutomatic() const { return m_bottomAutomatic; }
    // The range set by setBottomAxisRange() while fixed; the series' x range while automatic.
    double bottomAxisMinimum() const;
    double bottomAxisMaximum() const;

    // The rectangle inside the axes where the line is drawn, and where a value lands in it,
    // for the widget's current size.
    QRectF plotArea() const;
    QPointF mapToPosition(double x, double y) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct AxisTick {
        double position;   // pixel coordinate along the axis
        QString label;
        int labelWidth;
    };
    // What the axes need for one widget size and one pair of axis ranges; rebuilt only when one
    // of those changes, so that a repaint with a new spectrum does no text layout.
    struct Layout {
        QSize size;
        qreal pixelRatio = 1.0;
        double bottomMinimum = 0.0;
        double bottomMaximum = 0.0;
        bool valid = false;
        unsigned generation = 0;   // counts rebuilds: what was drawn for an older one is stale
        QRectF plot;
        double xScale = 1.0;   // pixels per unit of x
        double yScale = 1.0;   // pixels per unit of y (positive; y grows downwards on screen)
        std::vector<AxisTick> leftTicks;
        std::vector<AxisTick> bottomTicks;
    };

    void effectiveBottomRange(double &minimum, double &maximum) const;
    const Layout &layout() const;
    void drawAxes(QPainter &painter, const Layout &axes) const;
    const QImage &background(const Layout &axes);

    LineSeries *m_series;
    double m_leftMinimum = -100.0;
    double m_leftMaximum = 16500.0;
    double m_bottomMinimum = 0.0;
    double m_bottomMaximum = 0.0;
    bool m_bottomAutomatic = true;

    mutable Layout m_layout;
    // The axes, grid and labels drawn once per layout: copying them is far cheaper than drawing
    // the text again for every spectrum.
    QImage m_background;
    unsigned m_backgroundGeneration = 0;
    // Kept between paints so that drawing a spectrum allocates nothing once it has grown.
    Polyline m_polyline;
};
