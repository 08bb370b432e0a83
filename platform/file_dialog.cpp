#include "file_dialog.h"

#include <QFileDialog>

namespace {
SaveFileChooser &chooser()
{
    static SaveFileChooser installed;
    return installed;
}
} // namespace

QString chooseFileToSave(QWidget *parent, const QString &caption, const QString &suggestedName,
                         const QString &filter)
{
    if (chooser())
        return chooser()(parent, caption, suggestedName, filter);
    return QFileDialog::getSaveFileName(parent, caption, suggestedName, filter);
}

SaveFileChooser setSaveFileChooser(SaveFileChooser replacement)
{
    SaveFileChooser previous = std::move(chooser());
    chooser() = std::move(replacement);
    return previous;
}
