// The name of a file to save to, as the operator chooses it, so that tests can answer in place of
// the modal dialog.
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks for a file to write, starting from `suggestedName`; empty when the operator cancels.
// With `confirmOverwrite` false the dialog takes an existing file without asking, for a caller
// that asks itself.
QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &suggestedName,
                         const QString &filter, bool confirmOverwrite = true);

// Replaces the dialog; an empty function restores it. Returns the previous chooser.
using SaveFileChooser =
    std::function<QString(QWidget *parent, const QString &caption, const QString &suggestedName, const QString &filter)>;
SaveFileChooser setSaveFileChooser(SaveFileChooser chooser);

// Asks for an existing file to read, starting in `folder`; empty when the operator cancels.
QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &folder, const QString &filter);

using OpenFileChooser =
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)>;
OpenFileChooser setOpenFileChooser(OpenFileChooser chooser);

// Asks for a folder, starting in `folder`; empty when the operator cancels.
QString chooseFolder(QWidget *parent, const QString &caption, const QString &folder);

using FolderChooser = std::function<QString(QWidget *parent, const QString &caption, const QString &folder)>;
FolderChooser setFolderChooser(FolderChooser chooser);
