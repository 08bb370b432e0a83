#include "screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

void fitToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Known once the window system has framed the window; until then the frame counts as none.
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);

    const QSize outer = size.grownBy(frame);
    const QPoint at = window->pos();   // the frame's top left
    const QPoint inside(std::max(available.left(), std::min(at.x(), available.right() + 1 - outer.width())),
                        std::max(available.top(), std::min(at.y(), available.bottom() + 1 - outer.height())));
    if (inside != at)
        window->move(inside);
}

class FirstShowFitter : public QObject {
public:
    explicit FirstShowFitter(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Sent before the window is mapped, so it appears where it ends up.
        if (event->type() == QEvent::Show && watched == parent()) {
            fitToScreen(static_cast<QWidget *>(watched));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void fitToScreenOnFirstShow(QWidget *window)
{
    new FirstShowFitter(window);
}
