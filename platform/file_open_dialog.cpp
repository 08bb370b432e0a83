/*
 * Asks the installed chooser for the name of a file to read, or QFileDialog while the chooser is
 * empty.
 */
#include "file_open_dialog.h"

#include <QFileDialog>

namespace {
OpenFileChooser &chooser()
{
    static OpenFileChooser installed;
    return installed;
}
} // namespace

QString chooseFileToOpen(QWidget *parent, const QString &caption, const QString &filter)
{
    if (chooser())
        return chooser()(parent, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

OpenFileChooser setOpenFileChooser(OpenFileChooser replacement)
{
    // The old chooser must leave the slot before the next line replaces it.
    OpenFileChooser previous = std::move(chooser());
    chooser() = std::move(replacement);
    return previous;
}
