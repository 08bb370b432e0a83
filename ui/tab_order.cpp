/*
 * Sets and searches the focus chain that Tab follows through a window.
 */
#include "tab_order.h"

#include <QWidget>

void chainTabOrder(const QList<QWidget *> &stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QWidget *lastTabStopIn(QWidget *container)
{
    QWidget *const window = container->window();
    QWidget *last = nullptr;
    // The chain is a ring, so the walk ends on returning to the window.
    for (QWidget *widget = window->nextInFocusChain(); widget != window; widget = widget->nextInFocusChain()) {
        if (container->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            last = widget;
    }
    return last;
}
