// Where the Tab key takes the operator in a shown, active window.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The object names of the controls that Tab visits, from the one with the focus on, until the
// focus is back where it started (or after `limit` steps, for a chain that never closes).
inline QStringList tabChain(int limit = 200)
{
    QStringList names;
    QWidget *const start = QApplication::focusWidget();
    QWidget *current = start;
    while (current && names.size() < limit) {
        names << current->objectName();
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        if (current == start)
            break;
    }
    return names;
}
