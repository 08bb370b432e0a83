/*
 * Lets the operator edit wavelengths and sources in a table and hands the result to the store.
 * While the dialog is open the table widget itself holds the data; its text is parsed again on
 * saving. The flag m_builtIn decides what saving does: reset the store to the built-in list, or
 * save the rows. Messages from the store come back as strings, empty for success, and a failure
 * leaves the dialog open.
 */
#include "known_lines_dialog.h"

#include "event_guard.h"
#include "message_box.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, and Enter pressed while editing a cell could
    // then click one of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The store is kept by reference and must outlive the dialog; the lines are only read to fill the
// table.
KnownLinesDialog::KnownLinesDialog(const KnownLineStore &store, const std::vector<KnownLine> &lines, QWidget *parent)
    : QDialog(parent), m_store(store)
{
    setObjectName(QStringLiteral("frmKnownLines"));
    setWindowTitle(QStringLiteral("Known Lines"));
    tblKnownLines = new QTableWidget(0, 2, this);
    tblKnownLines->setObjectName(QStringLiteral("tblKnownLines"));
    tblKnownLines->setHorizontalHeaderLabels({QStringLiteral("Wavelength [nm]"), QStringLiteral("Source")});
    tblKnownLines->horizontalHeader()->setStretchLastSection(true);
    btnAddLine = button("btnAddLine", QStringLiteral("Add"), this);
    btnRemoveLine = button("btnRemoveLine", QStringLiteral("Remove"), this);
    btnBuiltInLines = button("btnBuiltInLines", QStringLiteral("Built-in Lines"), this);
    btnSaveLines = button("btnSaveLines", QStringLiteral("Save"), this);
    btnCancel = button("btnCancel", QStringLiteral("Cancel"), this);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {btnAddLine, btnRemoveLine, btnBuiltInLines})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnSaveLines);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tblKnownLines);
    layout->addLayout(buttons);
    resize(360, 480);

    connect(btnAddLine, &QPushButton::clicked, this, guarded([this] { btnAddLineClick(); }));
    connect(btnRemoveLine, &QPushButton::clicked, this, guarded([this] { btnRemoveLineClick(); }));
    connect(btnBuiltInLines, &QPushButton::clicked, this, guarded([this] { btnBuiltInLinesClick(); }));
    connect(btnSaveLines, &QPushButton::clicked, this, guarded([this] { btnSaveLinesClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tblKnownLines, &QTableWidget::itemChanged, this, [this] { m_builtIn = false; });
    showLines(lines);
}

void KnownLinesDialog::showLines(const std::vector<KnownLine> &lines)
{
    // A shorter list drops the surplus rows here; in the rows that remain, setItem deletes the
    // item it replaces. The table owns the new items.
    tblKnownLines->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        const KnownLine &line = lines[std::size_t(row)];
        // Written with the same locale that btnSaveLinesClick reads with, so a decimal comma, as
        // in 546,074, survives the round trip.
        tblKnownLines->setItem(row, 0, new QTableWidgetItem(QLocale().toString(line.wavelength, 'f', 3)));
        tblKnownLines->setItem(row, 1, new QTableWidgetItem(line.source));
    }
}

void KnownLinesDialog::btnAddLineClick()
{
    // The old row count is the index of the new last row: with five rows, 0 to 4, the new one is
    // 5.
    const int row = tblKnownLines->rowCount();
    tblKnownLines->insertRow(row);
    // A fresh row has no items, and editItem below needs one to open its editor on.
    tblKnownLines->setItem(row, 0, new QTableWidgetItem);
    tblKnownLines->setItem(row, 1, new QTableWidgetItem);
    tblKnownLines->setCurrentCell(row, 0);
    tblKnownLines->editItem(tblKnownLines->item(row, 0));
}

void KnownLinesDialog::btnRemoveLineClick()
{
    // The current row is -1 while no cell is current, as in an empty table.
    if (tblKnownLines->currentRow() >= 0)
        tblKnownLines->removeRow(tblKnownLines->currentRow());
}

void KnownLinesDialog::btnBuiltInLinesClick()
{
    showLines(builtInKnownLines());
    // Set after showLines, not before: filling the table emits itemChanged, and its handler clears
    // the flag.
    m_builtIn = true;
}

void KnownLinesDialog::btnSaveLinesClick()
{
    if (m_builtIn) {
        // No file of the operator's: the built-in list holds, also when a later version changes it.
        if (const QString error = m_store.reset(); !error.isEmpty()) {
            showMessage(error);
            return;
        }
        accept();
        return;
    }
    // The rows are gathered in full before the store is touched, so a bad row leaves the saved
    // list as it was.
    std::vector<KnownLine> lines;
    for (int row = 0; row < tblKnownLines->rowCount(); ++row) {
        const QTableWidgetItem *wavelength = tblKnownLines->item(row, 0);
        const QTableWidgetItem *source = tblKnownLines->item(row, 1);
        const QString text = wavelength ? wavelength->text().trimmed() : QString();
        bool ok = false;
        // Empty text is no number either, so an added row left blank stops the saving until it is
        // filled or removed.
        const double nm = QLocale().toDouble(text, &ok);
        if (!ok) {
            // Rows count from 1 for the operator. The typed text is inserted last, so a percent
            // sign in it is not taken for a place marker.
            showMessage(QStringLiteral("Row %1: '%2' is not a wavelength in nm").arg(row + 1).arg(text));
            return;
        }
        // A source may stay empty; only the wavelength is required.
        lines.push_back({nm, source ? source->text().trimmed() : QString()});
    }
    if (const QString error = m_store.save(lines); !error.isEmpty()) {
        showMessage(error);
        return;
    }
    accept();
}
