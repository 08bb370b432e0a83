/*
 * Builds the dialog that lists the fields in which two records differ, under a summary line. The
 * table is made and filled by two free functions, which other windows can use as well. The dialog
 * itself writes nothing: its optional write button only accepts it, and the caller acts on that
 * result.
 */
#include "record_comparison_dialog.h"

#include "screen_fit.h"
#include "text/shown_text.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The table is returned without a parent, so the caller must put it in a layout or otherwise take
// ownership.
QTableWidget *comparisonTable(const char *name)
{
    auto *table = new QTableWidget(0, 3);
    table->setObjectName(QString::fromLatin1(name));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumWidth(640);
    return table;
}

// Can be called again on the same table: the row count is set anew and every cell gets a new item,
// with setItem() deleting the old one.
void showComparison(QTableWidget *table, const std::vector<FieldComparison> &differences, const QString &otherCaption)
{
    table->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Device"), otherCaption});
    table->setRowCount(int(differences.size()));
    for (std::size_t row = 0; row < differences.size(); ++row) {
        const FieldComparison &difference = differences[row];
        int column = 0;
        // The order of the three texts must match the headers above. Control characters in them
        // are escaped before display.
        for (const QString &text : {difference.path, difference.first, difference.second})
            table->setItem(int(row), column++, new QTableWidgetItem(escapedControls(text)));
    }
    // Widths are fitted last, once the cells hold their texts.
    table->resizeColumnsToContents();
}

RecordComparisonDialog::RecordComparisonDialog(const QString &title, const QString &otherCaption,
                                               const std::vector<FieldComparison> &differences,
                                               const QString &writeCaption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRecordComparison"));
    setWindowTitle(title);
    fitToScreenOnFirstShow(this);
    auto *layout = new QVBoxLayout(this);
    lblSummary = new QLabel(comparisonSummary(differences, 3));
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    tblDifferences = comparisonTable("tblDifferences");
    showComparison(tblDifferences, differences, otherCaption);
    layout->addWidget(tblDifferences, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // With an empty caption no button is made and btnWrite stays nullptr, so users of that member
    // must check it.
    if (!writeCaption.isEmpty()) {
        btnWrite = new QPushButton(writeCaption);
        btnWrite->setObjectName(QStringLiteral("btnWrite"));
        btnWrite->setEnabled(!differences.empty());   // nothing to write when nothing differs
        connect(btnWrite, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(btnWrite);
    }
    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);   // Enter never writes
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
}
