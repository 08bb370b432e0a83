// The operator's hand on the chart: zoom into a dragged rectangle or with the wheel, pan with the
// right or middle button, return to the program's axes, and the context menu.
#include "chart_widget.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// A dragged rectangle smaller than this (in pixels) either way is a click, not a zoom.
constexpr int kSmallestZoom = 4;
// How far one notch of the wheel zooms in.
constexpr double kWheelStep = 0.8;

} // namespace

// The actions are children of the chart, and showContextMenu looks each up by the object name
// given here, so a name changed here must change there too.
void ChartWidget::createActions()
{
    const auto add = [this](const char *name, const QString &text, auto slot) {
        auto *action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("actResetView", QStringLiteral("Reset view"), [this] { resetView(); });
    // Pins the read-out to m_menuPosition, the place where the menu was opened. The read-out then
    // stays there, peak lines included, until a left press or Escape lets it go.
    add("actMeasurePeak", QStringLiteral("Measure peak here"), [this] {
        m_peakPinned = true;
        update();
    });
    add("actCopySpectrum", QStringLiteral("Copy spectrum"), [this] { copySpectrum(); });
    add("actSaveCsv", QStringLiteral("Save spectrum as CSV..."), [this] { saveSpectrumAsCsv(); });
    add("actSavePng", QStringLiteral("Save picture as PNG..."), [this] { savePictureAsPng(); });
}

// Builds a fresh menu at each call, from actions that outlive it because the chart owns them. The
// position is in widget coordinates.
void ChartWidget::showContextMenu(const QPointF &position)
{
    // Stored before the menu appears, because the pinned read-out still needs the place after the
    // mouse has moved to a menu entry.
    m_menuPosition = position;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ChartMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The empty name stands for a separator.
    for (const char *name : {"actResetView", "actMeasurePeak", "", "actCopySpectrum", "actSaveCsv", "actSavePng"}) {
        if (*name == '\0')
            menu->addSeparator();
        else
            menu->addAction(findChild<QAction *>(QLatin1String(name), Qt::FindDirectChildrenOnly));
    }
    if (m_menuExtension) {
        menu->addSeparator();
        m_menuExtension(*menu);
    }
    // Not exec(): the chart goes on showing live spectra while the menu is open.
    menu->popup(mapToGlobal(position.toPoint()));
}

// Scales the visible ranges while the value under the position stays at its place on the screen.
// With 200 to 1000 visible, the position at 400 and a factor of 0.8, the range becomes 240 to 880,
// and 400 is still a quarter of the way across.
void ChartWidget::zoomAround(const QPointF &position, double factor)
{
    const QPointF centre = mapToValue(position);
    const double x0 = visibleBottomMinimum(), x1 = visibleBottomMaximum();
    const double y0 = visibleLeftMinimum(), y1 = visibleLeftMaximum();
    setVisibleRange(centre.x() - (centre.x() - x0) * factor, centre.x() + (x1 - centre.x()) * factor,
                    centre.y() - (centre.y() - y0) * factor, centre.y() + (y1 - centre.y()) * factor);
}

void ChartWidget::mousePressEvent(QMouseEvent *event)
{
    // A second button pressed during a drag must not replace the press position and start ranges
    // of the first.
    if (m_drag != Drag::None)
        return;
    const QPointF position = event->position();
    if (event->button() == Qt::LeftButton) {
        m_drag = Drag::Zoom;
        m_peakPinned = false;
    }
    else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        m_drag = Drag::Pan;
    else
        return;
    m_pressPosition = m_dragPosition = position;
    m_dragMoved = false;
    // The ranges at the press. Each pan step is computed from these and the whole distance moved,
    // so steps do not add up errors.
    m_panStart[0] = visibleBottomMinimum();
    m_panStart[1] = visibleBottomMaximum();
    m_panStart[2] = visibleLeftMinimum();
    m_panStart[3] = visibleLeftMaximum();
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF position = event->position();
    m_hoverPosition = position;
    m_hovering = plotArea().contains(position);
    m_shiftHeld = event->modifiers().testFlag(Qt::ShiftModifier);
    if (m_drag != Drag::None) {
        m_dragPosition = position;
        // Once set, this stays set until the next press: a pan that returns to its starting point
        // still counts as a drag and opens no menu on release.
        if ((position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
            m_dragMoved = true;
    }
    if (m_drag == Drag::Pan && m_dragMoved) {
        const Layout &axes = layout();
        const double dx = (position.x() - m_pressPosition.x()) / axes.mapping.xScale();
        const double dy = (position.y() - m_pressPosition.y()) / axes.mapping.yScale();
        // The content follows the mouse. At 0.5 pixels per unit, 50 pixels to the right give a dx
        // of 100, so 200 to 1000 becomes 100 to 900. The y offset is added, because screen y grows
        // downwards.
        setVisibleRange(m_panStart[0] - dx, m_panStart[1] - dx, m_panStart[2] + dy, m_panStart[3] + dy);
    }
    update();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event)
{
    const Drag drag = m_drag;
    if (drag == Drag::None)
        return;
    const bool zoomButton = event->button() == Qt::LeftButton;
    if ((drag == Drag::Zoom) != zoomButton)
        return;   // another button than the one that began the drag
    m_drag = Drag::None;
    const QPointF position = event->position();
    if (drag == Drag::Zoom) {
        // Normalized so that the drag may run in any direction, and clipped so that one ending
        // outside the plot zooms up to its edge.
        const QRectF band = QRectF(m_pressPosition, position).normalized() & plotArea();
        if (band.width() >= kSmallestZoom && band.height() >= kSmallestZoom) {
            const QPointF topLeft = mapToValue(band.topLeft());
            const QPointF bottomRight = mapToValue(band.bottomRight());
            // The bottom of the band holds the smaller y value, so it gives the minimum.
            setVisibleRange(topLeft.x(), bottomRight.x(), bottomRight.y(), topLeft.y());
        }
    } else if (!m_dragMoved && event->button() == Qt::RightButton) {
        showContextMenu(position);
    }
    update();
}

// Qt sends this in place of the second press, so no new drag begins and the release that follows
// finds Drag::None and returns.
void ChartWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_drag = Drag::None;
        resetView();
    }
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y();
    if (notches == 0 || !plotArea().contains(event->position())) {
        event->ignore();
        return;
    }
    // Qt reports 120 for one notch of a common wheel. So 120 gives a factor of 0.8, -120 gives
    // 1.25, and finer wheels zoom by matching fractions.
    zoomAround(event->position(), std::pow(kWheelStep, notches / 120.0));
    event->accept();
}

void ChartWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // During a drag, Escape leaves the view as it is, and a pan stays where it has got to.
        // Without a drag it unpins the peak and resets the view.
        if (m_drag != Drag::None)
            m_drag = Drag::None;   // only the drag is given up
        else {
            m_peakPinned = false;
            resetView();
        }
        update();
        break;
    case Qt::Key_Shift:
        m_shiftHeld = true;
        update();
        break;
    case Qt::Key_F10:
        if (event->modifiers() != Qt::ShiftModifier) {
            QWidget::keyPressEvent(event);
            break;
        }
        [[fallthrough]];   // Shift+F10 is the menu key of keyboards without one
    case Qt::Key_Menu:
        // Opened from the keyboard, the menu still needs a place for "Measure peak here": the
        // mouse if it is over the plot, otherwise the plot's centre.
        showContextMenu(m_hovering ? m_hoverPosition : plotArea().center());
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ChartWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Shift) {
        m_shiftHeld = false;
        update();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ChartWidget::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}
