// The backups of the device shown in the parameter window, newest first: when each was made and
// how it differs from the device's record now; the chosen one's comparison below the list, and
// a button to restore it, which the caller then does.
#pragma once

#include "parameters/record_comparison.h"
#include "parameters/record_file.h"

#include <QDateTime>
#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

struct BackupEntry {
    QString path;
    QDateTime time;                      // UTC
    std::optional<RecordFile> file;      // none when the backup cannot be trusted
    QString refusal;                     // why not
    std::vector<FieldComparison> differences;   // the device's record against the backup
};

class BackupListDialog : public QDialog {
public:
    explicit BackupListDialog(std::vector<BackupEntry> entries, QWidget *parent = nullptr);

    // The entry chosen when the dialog was accepted; nullptr otherwise.
    const BackupEntry *chosen() const;

    QTableWidget *tblBackups = nullptr;
    QLabel *lblSummary = nullptr;
    QTableWidget *tblDifferences = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnClose = nullptr;

private:
    void showSelected();

    std::vector<BackupEntry> m_entries;
};
