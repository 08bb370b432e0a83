// The parameter window's record against files: compare, backups and restore, export, import.
#include "parameter_window.h"

#include "backup_list_dialog.h"
#include "session/device_session.h"
#include "file_dialog.h"
#include "file_dialog.h"
#include "files/whole_file.h"
#include "message_box.h"
#include "parameter_record.h"
#include "question_box.h"
#include "record_comparison_dialog.h"
#include "parameters/record_file.h"
#include "parameters/record_json.h"

#include <QFileInfo>

namespace {

// Both filters also offer "All files", so they narrow the choice without enforcing it. Import
// therefore checks the kind of the file it has read.
const QString RecordFilter = QStringLiteral("Parameter records (*.json *.eeprom *.bin);;All files (*)");
const QString JsonFilter = QStringLiteral("JSON text (*.json);;All files (*)");

} // namespace

// Fills `bytes` only when the device read succeeds. On failure the error has already been shown
// here and `bytes` is left as it was, so callers just return.
bool ParameterWindow::readDeviceRecord(std::vector<uint8_t> &bytes)
{
    ParameterRecord record;
    if (const auto read = m_session.readParameters(record); !read.ok) {
        showLibraryError(parameterReadErrorText(read.code), read.code);
        return false;
    }
    bytes = record.bytes();
    return true;
}

void ParameterWindow::btnCompareClick()
{
    const QString path = chooseFileToOpen(this, QStringLiteral("Compare the record with"), QString(), RecordFilter);
    if (path.isEmpty())
        return;
    // The file is read before the device, so an unreadable one ends the comparison without any
    // exchange with the device.
    RecordFile file;
    try {
        file = readRecordFile(path);
    } catch (const RecordFileError &error) {
        showMessage(error.message());
        return;
    }
    std::vector<uint8_t> device;
    if (!readDeviceRecord(device))
        return;
    // The empty write caption leaves the dialog without a write button, which is why the result of
    // exec() is not looked at.
    RecordComparisonDialog dialog(QStringLiteral("Compare: ") + QFileInfo(path).fileName(), QFileInfo(path).fileName(),
                                  compareRecords(device, file.bytes), QString(), this);
    dialog.exec();
}

void ParameterWindow::btnBackupsClick()
{
    std::vector<uint8_t> device;
    if (!readDeviceRecord(device))
        return;
    // The device is read once, before the loop, and every backup is compared with that same copy.
    // It is also the copy handed to writeRecordFile() after the dialog.
    std::vector<BackupEntry> entries;
    for (const ParameterBackups::Backup &backup : m_session.parameterBackups().list(m_session.activeSerialNumber())) {
        BackupEntry entry{backup.path, backup.time, std::nullopt, QString(), {}};
        // The catch sits inside the loop so that one unreadable backup does not hide the others.
        // Its entry stays in the list with no file and with the reason as its refusal.
        try {
            entry.file = readRecordFile(backup.path);
            entry.differences = compareRecords(device, entry.file->bytes);
        } catch (const RecordFileError &error) {
            entry.refusal = error.message();
        }
        entries.push_back(std::move(entry));
    }
    BackupListDialog dialog(std::move(entries), this);
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return;
    // Dereferencing `file` requires a chosen entry whose backup was read; an entry that failed to
    // load holds nullopt there.
    writeRecordFile(*dialog.chosen()->file, device, dialog.chosen()->path);
}

void ParameterWindow::btnExportClick()
{
    const QString serial = m_session.activeSerialNumber();
    // The suggested name is the active serial number plus ".json", or "record.json" when there is
    // no serial number.
    const QString path = chooseFileToSave(this, QStringLiteral("Export the record"),
                                          (serial.isEmpty() ? QStringLiteral("record") : serial) + QStringLiteral(".json"), JsonFilter);
    if (path.isEmpty())
        return;
    std::vector<uint8_t> device;
    if (!readDeviceRecord(device))
        return;
    const QByteArray text = recordToJson(device, serial);
    // Written whole or not at all: a failed export leaves an older file as it was.
    const QString error = writeWholeFile(path, text);
    if (!error.isEmpty())
        showMessage(QStringLiteral("Cannot write %1: %2").arg(path, error));
}

void ParameterWindow::btnImportClick()
{
    const QString path = chooseFileToOpen(this, QStringLiteral("Import a record"), QString(), JsonFilter);
    if (path.isEmpty())
        return;
    RecordFile file;
    try {
        file = readRecordFile(path);
    } catch (const RecordFileError &error) {
        showMessage(error.message());
        return;
    }
    // readRecordFile() also accepts kinds other than JSON, as Compare relies on, so a record in
    // another format gets this far and is turned away here.
    if (file.kind != RecordFile::Kind::Json) {
        showMessage(QStringLiteral("%1 is not a record's JSON text").arg(path));
        return;
    }
    std::vector<uint8_t> device;
    if (!readDeviceRecord(device))
        return;
    RecordComparisonDialog dialog(QStringLiteral("Import: ") + QFileInfo(path).fileName(), QFileInfo(path).fileName(),
                                  compareRecords(device, file.bytes), QStringLiteral("Write To EEProm"), this);
    // Only the dialog's write button accepts it. Closing it leaves the device untouched.
    if (dialog.exec() == QDialog::Accepted)
        writeRecordFile(file, device, path);
}

// The common last step of restoring a backup and importing a file. `device` is the record read
// earlier in the same operation, used for the size and identity checks, and `source` is the path
// named in the messages.
void ParameterWindow::writeRecordFile(const RecordFile &file, const std::vector<uint8_t> &device, const QString &source)
{
    // A record is replaced only by one of equal length, so a shorter or longer file stops here,
    // before any question is asked.
    if (file.bytes.size() != device.size()) {
        showMessage(QStringLiteral("%1 holds %2 bytes; the device's record has %3: nothing written")
                        .arg(source)
                        .arg(file.bytes.size())
                        .arg(device.size()));
        return;
    }
    const QString serial = m_session.activeSerialNumber();
    // An empty reason means nothing points to another device, and the write goes ahead without a
    // question. Otherwise the operator must agree first.
    if (const QString reason = otherDeviceReason(file, serial, device); !reason.isEmpty()) {
        const QString question = QStringLiteral("%1 may be another device's record: %2.\n\nWrite it to device %3 all the same?")
                                     .arg(source, reason, serial);
        if (!askQuestion(this, QStringLiteral("Another device's record"), question))
            return;
    }
    const ParameterUpdateResult result = m_session.replaceParameters(file.bytes);
    if (!result.ok())
        showLibraryError(result.errorText(), result.code);
    else
        showMessage(QStringLiteral("%1 written to the device; the record before is kept in %2").arg(source, result.backupPath));
    // What the device holds now, whichever way it went.
    FormShow();
}
