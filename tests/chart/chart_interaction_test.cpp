// Zoom, pan, reset and the read-out, driven by synthetic mouse and key events.
#include "chart_widget.h"
#include "spectrum/peak_measure.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// sendEvent returns after the widget has handled the event, so results can be checked at once and
// the real cursor plays no part. `button` is the one that caused the event, none for a move;
// `held` is the state after it, so a release of the only button passes none.
void mouse(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

void drag(QWidget &widget, Qt::MouseButton button, QPointF from, QPointF to)
{
    mouse(widget, QEvent::MouseButtonPress, from, button, button);
    // The stop halfway lets the chart see a drag in progress before it reaches its end.
    mouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
    mouse(widget, QEvent::MouseMove, to, Qt::NoButton, button);
    mouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
}

void hover(QWidget &widget, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, modifiers);
}

void wheel(QWidget &widget, QPointF at, int delta)
{
    // The angle is in eighths of a degree, so 120 is one notch of an ordinary wheel; a positive
    // value turns it away from the user.
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// A Gaussian line at 550.3 nm, 4 nm wide, on a background, one point per nm from 400 to 700,
// over pixels 100 to 400; the two points at its top saturated when `cut` is set.
struct Spectrum {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;

    // With the default height the point at 550 nm, 0.3 nm off the centre, gets 1000 + 8861 = 9861
    // counts. Far from the line the Gaussian rounds to 0 and leaves exactly 1000, which the
    // read-out tests rely on.
    explicit Spectrum(double height = 9000.0, bool cut = false)
    {
        // Index, wavelength and pixel run in step: index 120 is 520 nm and pixel 220.
        for (int i = 0; i <= 300; ++i) {
            const double nm = 400.0 + i;
            const double sigma = 4.0 / 2.3548;
            double counts = 1000.0 + std::round(height * std::exp(-std::pow(nm - 550.3, 2) / (2 * sigma * sigma)));
            // Comparing for equality works because 400.0 + i is exact for these whole numbers.
            const bool top = cut && (nm == 550.0 || nm == 551.0);
            x.push_back(nm);
            y.push_back(top ? 16383.0 : counts);
            saturated.push_back(top);
        }
    }
    // The view carries pointers into the vectors, so it must not be used once the spectrum is gone
    // or its vectors have grown. The last value is the pixel of the first point.
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size(), 100}; }
};

class ChartInteractionTest : public ::testing::Test {
protected:
    ChartInteractionTest()
    {
        chart.resize(480, 320);
        chart.setBottomAxisRange(400.0, 700.0);
        chart.series()->setView(spectrum.view());
        chart.show();
    }

    // Converts with the view as it is at the time of the call: after a zoom or a pan the same
    // values give another position. Tests that need the old position afterwards have to store it
    // first.
    QPointF at(double x, double y) const { return chart.mapToPosition(x, y); }

    // The program's axes stay as set, whatever the operator does to the view.
    void expectProgramAxes()
    {
        EXPECT_EQ(chart.bottomAxisMinimum(), 400.0);
        EXPECT_EQ(chart.bottomAxisMaximum(), 700.0);
        EXPECT_FALSE(chart.isBottomAxisAutomatic());
        // The fixture never sets the left axis; these two are the range the chart starts with.
        EXPECT_EQ(chart.leftAxisMinimum(), -100.0);
        EXPECT_EQ(chart.leftAxisMaximum(), 16500.0);
    }

    // Mouse positions can be off by up to a pixel, so the tolerance is the value range one pixel
    // covers: 300 nm over a plot 400 pixels wide would allow 0.75 nm.
    void expectVisible(double x0, double x1, double y0, double y1)
    {
        // A pixel's worth either way.
        const double dx = 1.0 / (chart.plotArea().width() / (x1 - x0));
        const double dy = 1.0 / (chart.plotArea().height() / (y1 - y0));
        EXPECT_NEAR(chart.visibleBottomMinimum(), x0, dx);
        EXPECT_NEAR(chart.visibleBottomMaximum(), x1, dx);
        EXPECT_NEAR(chart.visibleLeftMinimum(), y0, dy);
        EXPECT_NEAR(chart.visibleLeftMaximum(), y1, dy);
    }

    // Declared before the chart and so destroyed after it: the chart never outlives the data its
    // view points to.
    Spectrum spectrum;
    ChartWidget chart;
};

TEST_F(ChartInteractionTest, DraggingARectangleZoomsIntoIt)
{
    // Checks the starting view too, so that the view after the drag is known to be a change.
    expectVisible(400, 700, -100, 16500);
    drag(chart, Qt::LeftButton, at(500, 12000), at(600, 2000));
    EXPECT_TRUE(chart.isZoomed());
    expectVisible(500, 600, 2000, 12000);
    expectProgramAxes();
    // The zoomed range has to fill the plot exactly, its lowest values in the lower left corner.
    // QPointF compares with a small tolerance.
    EXPECT_EQ(chart.mapToPosition(500, 2000), chart.plotArea().bottomLeft());
}

TEST_F(ChartInteractionTest, TheRubberBandShowsWhileDraggingAndEscapeGivesItUp)
{
    const QPointF from = at(480, 11000), to = at(520, 6000);
    // Halfway between the corners, so the rubber band covers this pixel while it is shown.
    const QPoint inside = ((from + to) / 2).toPoint();
    const QRgb before = chart.grab().toImage().pixel(inside);
    mouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_NE(chart.grab().toImage().pixel(inside), before);
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(chart.grab().toImage().pixel(inside), before);
    // The button is still down when Escape is pressed; the release that follows must not complete
    // the zoom after all.
    mouse(chart, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(chart.isZoomed());
}

TEST_F(ChartInteractionTest, AClickIsNoZoom)
{
    // Two pixels each way is the unsteadiness of a hand on a click, and has to stay below what
    // counts as a drag.
    drag(chart, Qt::LeftButton, at(500, 8000), at(500, 8000) + QPointF(2, 2));
    EXPECT_FALSE(chart.isZoomed());
}

TEST_F(ChartInteractionTest, TicksFollowTheZoom)
{
    chart.setVisibleRange(500, 600, -100, 16500);
    ChartWidget plain;
    plain.resize(chart.size());
    plain.setBottomAxisRange(500, 600);
    plain.series()->setView(spectrum.view());
    // The second chart has the same range set as its axes, unzoomed. Equal pictures mean equal
    // ticks, labels, grid and curve, and also that nothing extra is drawn while zoomed.
    EXPECT_EQ(chart.grab().toImage(), plain.grab().toImage());
}

TEST_F(ChartInteractionTest, TheWheelZoomsAroundTheCursor)
{
    const QPointF cursor = at(640, 4000);
    wheel(chart, cursor, 120);
    EXPECT_NEAR(chart.mapToValue(cursor).x(), 640, 1e-6);
    EXPECT_NEAR(chart.mapToValue(cursor).y(), 4000, 1e-6);
    // One notch inwards leaves 0.8 of each range: 300 nm become 240 nm, and 16600 counts become
    // 13280.
    EXPECT_NEAR(chart.visibleBottomMaximum() - chart.visibleBottomMinimum(), 0.8 * 300, 1e-6);
    EXPECT_NEAR(chart.visibleLeftMaximum() - chart.visibleLeftMinimum(), 0.8 * 16600, 1e-6);
    // The stored position still lies on 640 nm and 4000 counts, since that point did not move; a
    // notch back therefore restores the first view.
    wheel(chart, cursor, -120);
    expectVisible(400, 700, -100, 16500);
    expectProgramAxes();
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PanTest : public ChartInteractionTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(PanTest, DraggingPansWithoutAMenu)
{
    // Stored before the drag: the value first under the mouse has to be under it again at the end,
    // 60 pixels to the right and 40 up.
    const QPointF from = at(550, 8000);
    drag(chart, GetParam(), from, from + QPointF(60, -40));
    EXPECT_NEAR(chart.mapToValue(from + QPointF(60, -40)).x(), 550, 1e-6);
    EXPECT_NEAR(chart.mapToValue(from + QPointF(60, -40)).y(), 8000, 1e-6);
    // The view may leave the program's axes: dragging to the right brings wavelengths below 400 nm
    // into view.
    EXPECT_LT(chart.visibleBottomMinimum(), 400);
    EXPECT_LT(chart.visibleLeftMinimum(), -100);   // dragged up: lower values come into view
    // The right button also opens the menu, but only when it is clicked without a drag.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    expectProgramAxes();
}

INSTANTIATE_TEST_SUITE_P(Buttons, PanTest, ::testing::Values(Qt::RightButton, Qt::MiddleButton));

TEST_F(ChartInteractionTest, ARightClickOpensTheMenu)
{
    const QPointF where = at(550, 8000);
    mouse(chart, QEvent::MouseButtonPress, where, Qt::RightButton, Qt::RightButton);
    // The menu has to open without blocking, or this call would not return and the test would
    // hang.
    mouse(chart, QEvent::MouseButtonRelease, where, Qt::RightButton, Qt::NoButton);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Reset view", "Measure peak here", "Copy spectrum",
                                  "Save spectrum as CSV...", "Save picture as PNG..."}));
    // A menu left open would still be the active popup for whatever runs next.
    menu->close();
    EXPECT_FALSE(chart.isZoomed());
}

// From the keyboard alone: Tab reaches the chart, the menu key or Shift+F10 opens its menu.
TEST_F(ChartInteractionTest, TheKeyboardReachesTheChartAndOpensItsMenu)
{
    // A focus policy is a combination of flags, so only the Tab bit is compared; a policy that
    // also takes clicks passes too.
    EXPECT_EQ(chart.focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } cases[] = {{Qt::Key_Menu, Qt::NoModifier, true},
                 {Qt::Key_F10, Qt::ShiftModifier, true},
                 {Qt::Key_F10, Qt::NoModifier, false},
                 {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false}};
    // An opened menu is closed before the next key, or the rows that expect none would find the
    // old one. The last two rows make sure that only Shift alone turns F10 into the menu key.
    for (const auto &c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(&chart, &press);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_EQ(menu != nullptr, c.opens) << c.key << " " << c.modifiers;
        if (menu) {
            EXPECT_EQ(menu->objectName(), "ChartMenu");
            menu->close();
        }
    }
}

// The three ways back to the program's axes.
enum class Back { DoubleClick, Escape, MenuEntry };

class ResetTest : public ChartInteractionTest, public ::testing::WithParamInterface<Back> {};

TEST_P(ResetTest, ReturnsToTheAxesTheProgramSet)
{
    drag(chart, Qt::LeftButton, at(500, 12000), at(600, 2000));
    // Without a zoom to undo, the checks at the end would pass whatever the reset did.
    ASSERT_TRUE(chart.isZoomed());
    switch (GetParam()) {
    case Back::DoubleClick:
        // Qt delivers the second press of a double click as this event, followed by an ordinary
        // release. That release must not disturb the view that was just reset.
        mouse(chart, QEvent::MouseButtonDblClick, at(550, 5000), Qt::LeftButton, Qt::LeftButton);
        mouse(chart, QEvent::MouseButtonRelease, at(550, 5000), Qt::LeftButton, Qt::NoButton);
        break;
    case Back::Escape:
        QTest::keyClick(&chart, Qt::Key_Escape);
        break;
    case Back::MenuEntry:
        // Triggered without opening the menu first, so the action has to exist as soon as the
        // chart does.
        control<QAction>(&chart, "actResetView")->trigger();
        break;
    }
    EXPECT_FALSE(chart.isZoomed());
    expectVisible(400, 700, -100, 16500);
}

INSTANTIATE_TEST_SUITE_P(Ways, ResetTest, ::testing::Values(Back::DoubleClick, Back::Escape, Back::MenuEntry));

TEST_F(ChartInteractionTest, NewSpectraKeepTheZoomAndTheProgramsAxesEndIt)
{
    chart.setVisibleRange(500, 600, 0, 10000);
    const Spectrum next(5000);
    // Replacing the data has to leave the view alone, or live spectra would undo the operator's
    // zoom each time one arrives.
    chart.series()->setView(next.view());
    expectVisible(500, 600, 0, 10000);

    // An empty range cannot be drawn, so the chart shows half a unit on either side of it: -0.5 to
    // 0.5.
    chart.setBottomAxisRange(0, 0);   // deactivation
    EXPECT_FALSE(chart.isZoomed());
    expectVisible(-0.5, 0.5, -100, 16500);

    chart.setVisibleRange(500, 600, 0, 10000);
    // The automatic range comes from the data, 400 to 700 nm, and not from the 0 to 0 set before.
    chart.setBottomAxisAutomatic();
    EXPECT_FALSE(chart.isZoomed());
    expectVisible(400, 700, -100, 16500);
}

TEST_F(ChartInteractionTest, TheReadOutGivesTheNearestPointAndFollowsLiveSpectra)
{
    EXPECT_EQ(chart.readoutText(), "");
    // The mouse is well below the curve's 1000 counts, yet the point is found: 520.3 nm is nearest
    // to 520 nm, index 120, pixel 220.
    hover(chart, at(520.3, 300));
    EXPECT_EQ(chart.readoutText(), "520.00 nm\npixel 220\n1000 counts");

    Spectrum next;
    // The mouse does not move after this, so setting the new view has to refresh the text by
    // itself. Whole counts are shown without decimals, others with two.
    next.y[120] = 1234.5;
    chart.series()->setView(next.view());
    EXPECT_EQ(chart.readoutText(), "520.00 nm\npixel 220\n1234.50 counts");

    hover(chart, chart.plotArea().topLeft() - QPointF(5, 5));   // off the plot
    EXPECT_EQ(chart.readoutText(), "");
    // Brings the read-out back first, so that the empty text below is the work of the leave event.
    hover(chart, at(520.3, 300));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.readoutText(), "");
}

TEST_F(ChartInteractionTest, TheReadOutIsDrawnInThePlot)
{
    const QImage plain = chart.grab().toImage();
    hover(chart, at(520.3, 300));
    const QImage withReadout = chart.grab().toImage();
    // The cross runs the plot's height at the point.
    const int column = int(at(520, 0).x());
    // Just under the plot's top edge, far above the curve's 1000 counts at this wavelength, so
    // only the cross can colour it.
    const int row = int(chart.plotArea().top()) + 3;
    int changed = 0;
    // The cross may fall on a neighbouring column or be spread over two, so three are searched and
    // one changed pixel is enough. All three must be white beforehand, which rules out a grid
    // line.
    for (int x = column - 1; x <= column + 1; ++x) {
        EXPECT_EQ(plain.pixel(x, row), qRgb(255, 255, 255));
        changed += withReadout.pixel(x, row) != qRgb(255, 255, 255);
    }
    EXPECT_GT(changed, 0);
}

// A saturated stretch at full scale: a light red band behind it down to the plot's bottom edge,
// and none beside it.
TEST_F(ChartInteractionTest, ASaturatedStretchHasARedBandOverThePlotsHeight)
{
    const Spectrum cut(30000, true);   // 550 and 551 nm saturated, far above the axis
    chart.series()->setView(cut.view());
    const QImage picture = chart.grab().toImage();
    // Near the bottom edge and below the curve, where only a band that runs the full height of the
    // plot can show.
    const int row = int(chart.plotArea().bottom()) - 3;
    const QColor inBand = picture.pixelColor(int(at(550.8, 0).x()), row);   // off the grid lines
    const QColor beside = picture.pixelColor(int(at(610.8, 0).x()), row);
    EXPECT_EQ(beside, QColor(Qt::white));
    // Full red with green and blue lowered equally is red laid thinly over white.
    EXPECT_EQ(inBand.red(), 255);
    EXPECT_LT(inBand.green(), 255);
    EXPECT_GT(inBand.green(), 150);   // light: the line stays readable over it
    EXPECT_EQ(inBand.green(), inBand.blue());
}

// Shift held, or the menu's entry: the line under the mouse measured as peakMeasure does.
QString expectedPeakLines(const Spectrum &s, std::size_t from, std::size_t to)
{
    // The expected text comes from the same function the chart is meant to use, so these tests
    // check the stretch, the point and the wording rather than the measurement. `from` and `to`
    // are indexes, not pixels: 145 to 160 is 545 to 560 nm.
    const PeakMeasurement peak = measurePeak(s.view(), from, to);
    return "\npeak " + QString::number(peak.centroid, 'f', 2) + " nm\n"
           + (peak.saturated ? QString("FWHM saturated") : "FWHM " + QString::number(peak.width, 'f', 2) + " nm");
}

TEST_F(ChartInteractionTest, ShiftAddsTheWidthOfTheLineUnderTheMouse)
{
    // Two points off the top: the highest within reach is the line's top.
    hover(chart, at(552.2, 5000), Qt::ShiftModifier);
    const QString text = chart.readoutText();
    EXPECT_TRUE(text.startsWith("552.00 nm\npixel 252\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(expectedPeakLines(spectrum, 145, 160))) << text.toStdString();
    // A fixed number as well, because the comparison above would also pass if measurePeak itself
    // were wrong; the line was built 4 nm wide.
    EXPECT_TRUE(text.contains("FWHM 4.0")) << text.toStdString();

    hover(chart, at(552.2, 5000));
    EXPECT_FALSE(chart.readoutText().contains("FWHM"));
    // The mouse stays where it is: the key alone has to add the width, and its release has to take
    // it away again.
    QTest::keyPress(&chart, Qt::Key_Shift);
    EXPECT_TRUE(chart.readoutText().contains("FWHM 4.0"));
    QTest::keyRelease(&chart, Qt::Key_Shift);
    EXPECT_FALSE(chart.readoutText().contains("FWHM"));
}

TEST_F(ChartInteractionTest, ASaturatedLineHasNoWidthAndTheMenuEntryPinsTheMeasurement)
{
    const Spectrum cut(30000, true);
    chart.series()->setView(cut.view());
    const QPointF where = at(550.4, 5000);
    mouse(chart, QEvent::MouseButtonPress, where, Qt::RightButton, Qt::RightButton);
    mouse(chart, QEvent::MouseButtonRelease, where, Qt::RightButton, Qt::NoButton);
    // Only the place of the click matters here, so the test goes on whether or not a menu opened.
    if (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
    control<QAction>(&chart, "actMeasurePeak")->trigger();
    hover(chart, at(420, 5000));   // the pinned measurement stays where it was asked for
    // The click at 550.4 nm picks the point at 550 nm, index 150 and pixel 250. It is saturated,
    // so the text says so twice: for the point, and in place of the width.
    EXPECT_EQ(chart.readoutText().toStdString(),
              ("550.00 nm\npixel 250\n16383 counts\nsaturated" + expectedPeakLines(cut, 145, 155)).toStdString());
    // Escape gives up the pinned measurement, and the read-out returns to where the mouse is now:
    // 420 nm, index 20, pixel 120, on the bare background.
    QTest::keyClick(&chart, Qt::Key_Escape);
    EXPECT_EQ(chart.readoutText().toStdString(), "420.00 nm\npixel 120\n1000 counts");
}

} // namespace
