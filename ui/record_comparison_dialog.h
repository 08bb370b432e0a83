// Two parameter records side by side: the fields in which the device's record and another
// (a backup, an exported file) differ, with the value in each. Optionally offers to write the
// other record, which the caller then does.
#pragma once

#include "parameters/record_comparison.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// Fills `table` with one row per difference: field, the device's value, the other's.
void showComparison(QTableWidget *table, const std::vector<FieldComparison> &differences, const QString &otherCaption);
QTableWidget *comparisonTable(const char *name);

class RecordComparisonDialog : public QDialog {
public:
    // Without `writeCaption` the records are only shown; with it, a button of that caption
    // accepts the dialog.
    RecordComparisonDialog(const QString &title, const QString &otherCaption,
                           const std::vector<FieldComparison> &differences, const QString &writeCaption,
                           QWidget *parent = nullptr);

    QLabel *lblSummary = nullptr;
    QTableWidget *tblDifferences = nullptr;
    QPushButton *btnWrite = nullptr;   // nullptr when only shown
    QPushButton *btnClose = nullptr;
};
