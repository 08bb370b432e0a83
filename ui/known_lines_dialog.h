// The editor of the known-line list: wavelength and source per row, saved to the operator's list
// file, or the built-in list restored.
#pragma once

#include "calibration/known_lines.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class KnownLinesDialog : public QDialog {
public:
    KnownLinesDialog(const KnownLineStore &store, const std::vector<KnownLine> &lines, QWidget *parent = nullptr);

    void btnAddLineClick();
    void btnRemoveLineClick();
    void btnBuiltInLinesClick();
    // Saves the rows and closes; a row that is not a wavelength keeps the dialog open with a message.
    void btnSaveLinesClick();

    QTableWidget *tblKnownLines = nullptr;
    QPushButton *btnAddLine = nullptr;
    QPushButton *btnRemoveLine = nullptr;
    QPushButton *btnBuiltInLines = nullptr;
    QPushButton *btnSaveLines = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void showLines(const std::vector<KnownLine> &lines);

    const KnownLineStore &m_store;
    bool m_builtIn = false;   // the built-in list was restored and not edited since
};
