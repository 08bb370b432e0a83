/*
 * Each question goes to an installed chooser if there is one, and otherwise to the matching static
 * QFileDialog call. A setter swaps the chooser and returns the old one, so a caller can put it
 * back by passing it to the same setter. The choosers are process-wide statics without a lock, so
 * setting one must not overlap with a question on another thread.
 */
#include "file_dialog.h"

#include <QFileDialog>

namespace {
// Returned by reference so that the setter can assign through it; it starts as an empty function,
// which tests as false.
SaveFileChooser &installedSaveFileChooser()
{
    static SaveFileChooser installed;
    return installed;
}

OpenFileChooser &openChooser()
{
    static OpenFileChooser installed;
    return installed;
}
FolderChooser &folderChooser()
{
    static FolderChooser installed;
    return installed;
}
} // namespace

QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &suggestedName,
                         const QString &filter, bool confirmOverwrite)
{
    // The installed chooser gets no confirmOverwrite, so it is called alike for both values.
    if (installedSaveFileChooser())
        return installedSaveFileChooser()(parent, caption, suggestedName, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter, nullptr,
                                        confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &folder, const QString &filter)
{
    if (openChooser())
        return openChooser()(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

OpenFileChooser setOpenFileChooser(OpenFileChooser replacement)
{
    // Moved out before the slot is overwritten, so the caller receives the old chooser.
    OpenFileChooser previous = std::move(openChooser());
    openChooser() = std::move(replacement);
    return previous;
}

SaveFileChooser setSaveFileChooser(SaveFileChooser replacement)
{
    SaveFileChooser previous = std::move(installedSaveFileChooser());
    installedSaveFileChooser() = std::move(replacement);
    return previous;
}

QString chooseFolder(QWidget *parent, const QString &caption, const QString &folder)
{
    if (folderChooser())
        return folderChooser()(parent, caption, folder);
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

FolderChooser setFolderChooser(FolderChooser replacement)
{
    FolderChooser previous = std::move(folderChooser());
    folderChooser() = std::move(replacement);
    return previous;
}
