// The order in which the Tab key visits a window's controls.
#pragma once

#include <QList>

class QWidget;

// Puts `stops` into the Tab order one after another, as they stand in the list; the rest of the
// window's order is kept around them.
void chainTabOrder(const QList<QWidget *> &stops);

// The last control inside `container` that the Tab key stops at in its window's present order,
// shown or not (a control on a hidden page counts); nullptr when there is none.
QWidget *lastTabStopIn(QWidget *container);
