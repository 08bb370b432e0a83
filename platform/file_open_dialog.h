// The name of a file to read, as the operator chooses it, so that tests can answer in place of
// the modal dialog.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks for an existing file to read; empty when the operator cancels.
QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &filter);

// Replaces the dialog; an empty function restores it. Returns the previous chooser.
using OpenFileChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>;
OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);
