/*
 * Shows a list of backups and, below it, the comparison of the selected one with the device's
 * record. A change of selection runs showSelected, which fills the summary and the lower table and
 * decides whether Restore can be pressed. Restore only closes the dialog as accepted; the caller
 * then asks chosen() for the entry and does the restoring.
 */
#include "backup_list_dialog.h"

#include "record_comparison_dialog.h"
#include "screen_fit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Row n of the table stands for m_entries[n], and that index is the only link between them.
// Sorting the table would make chosen() and showSelected() pick the wrong entry.
BackupListDialog::BackupListDialog(std::vector<BackupEntry> entries, QWidget *parent)
    : QDialog(parent), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("frmBackups"));
    setWindowTitle(QStringLiteral("Backups of the record"));
    fitToScreenOnFirstShow(this);
    auto *layout = new QVBoxLayout(this);

    // Created without a parent; adding it to the layout makes the dialog its owner.
    tblBackups = new QTableWidget(int(m_entries.size()), 2);
    tblBackups->setObjectName(QStringLiteral("tblBackups"));
    tblBackups->setHorizontalHeaderLabels({QStringLiteral("Made (UTC)"), QStringLiteral("Differs from the device in")});
    tblBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    tblBackups->verticalHeader()->hide();
    tblBackups->horizontalHeader()->setStretchLastSection(true);
    for (std::size_t row = 0; row < m_entries.size(); ++row) {
        const BackupEntry &entry = m_entries[row];
        auto *time = new QTableWidgetItem(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        time->setToolTip(entry.path);
        tblBackups->setItem(int(row), 0, time);
        // The missing file is tested first: a refused backup may have no differences listed either
        // and would otherwise be shown as the same as the device.
        const QString differs = !entry.file ? QStringLiteral("refused: ") + entry.refusal
                                            : entry.differences.empty() ? QStringLiteral("the same as the device")
                                                                        : comparisonSummary(entry.differences, 3);
        tblBackups->setItem(int(row), 1, new QTableWidgetItem(differs));
    }
    // Done after the rows are filled, since the width is taken from their contents.
    tblBackups->resizeColumnToContents(0);
    layout->addWidget(tblBackups, 1);

    lblSummary = new QLabel;
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    tblDifferences = comparisonTable("tblDifferences");
    layout->addWidget(tblDifferences, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnRestore = new QPushButton(QStringLiteral("Restore"));
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setEnabled(false);
    connect(btnRestore, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btnRestore);
    btnClose = new QPushButton(QStringLiteral("Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter pressed in the list closes the dialog without restoring.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(tblBackups, &QTableWidget::itemSelectionChanged, this, [this] { showSelected(); });
    if (m_entries.empty())
        lblSummary->setText(QStringLiteral("The device has no backups yet: one is made before each write."));
    else
        tblBackups->selectRow(0);
    // Needed for the empty list, where no selection signal comes. It leaves lblSummary alone in
    // that case, so the text about missing backups stays.
    showSelected();
}

// result() becomes Accepted only through Restore, so a selected row alone does not count. The
// pointer leads into m_entries and is valid only while the dialog exists.
const BackupEntry *BackupListDialog::chosen() const
{
    const int row = tblBackups->currentRow();
    if (result() != QDialog::Accepted || row < 0 || row >= int(m_entries.size()))
        return nullptr;
    return &m_entries[std::size_t(row)];
}

void BackupListDialog::showSelected()
{
    const int row = tblBackups->currentRow();
    // An empty table has current row -1.
    if (row < 0 || row >= int(m_entries.size())) {
        showComparison(tblDifferences, {}, QStringLiteral("Backup"));
        btnRestore->setEnabled(false);
        return;
    }
    const BackupEntry &entry = m_entries[std::size_t(row)];
    lblSummary->setText(entry.file ? entry.path + QStringLiteral(": ") + comparisonSummary(entry.differences, 3)
                                   : entry.path + QStringLiteral(" is refused: ") + entry.refusal);
    showComparison(tblDifferences, entry.differences, QStringLiteral("Backup"));
    // A refused backup has no record to write, and one equal to the device would change nothing.
    btnRestore->setEnabled(entry.file.has_value() && !entry.differences.empty());
}
