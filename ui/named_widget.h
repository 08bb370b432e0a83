// Every control carries its name as its objectName, so that tests and the layout find it.
#pragma once

#include <QPushButton>
#include <QString>

template <class Widget>
Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A push button of a tool window: Return in a field of the window does not press it.
inline QPushButton *makeToolButton(const char *name, const QString &caption, QWidget *parent)
{
    auto *button = named(new QPushButton(caption, parent), name);
    button->setAutoDefault(false);
    return button;
}
