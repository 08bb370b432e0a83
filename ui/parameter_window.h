// The device parameter window: shows every known field of the active device's parameter record
// on seven pages and writes the edited record back, with an optional time stamp from the
// computer's clock.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class DeviceSession;
class QPushButton;
struct RecordFile;
class QShowEvent;
class QTabWidget;
class QTimer;

namespace parameter_fields {
struct Field;
}

class ParameterWindow : public QDialog {
public:
    // Every library call takes the active handle of `session` at the moment of the call.
    explicit ParameterWindow(DeviceSession &session, QWidget *parent = nullptr);

    // Runs on every showing: reads the record afresh and fills every control.
    void FormShow();

    // Reads the record, applies the controls and writes it; closes the window only when the
    // record was written. A conversion error propagates to the handler's guard.
    void btnSaveToEEPromClick();

    void chkGetTimeStampFromPCClick();   // on toggled
    void Timer1Timer();

    // The record against files (parameter_window_records.cpp): the device's record compared
    // with a backup, a dump or an export; the device's backups listed, compared and restored;
    // the record exported as JSON, and JSON imported after showing how it differs. Every write
    // goes through the session's guarded write, and the window then shows the record anew.
    void btnCompareClick();
    void btnBackupsClick();
    void btnExportClick();
    void btnImportClick();

    // The controls the handlers use by name; every other field control is reached through the
    // field table (eeprom_fields.h) by its objectName.
    QLineEdit *edtLength = nullptr;
    QLineEdit *edtVersion = nullptr;
    QLineEdit *edtUserFriendly = nullptr;
    QPushButton *btnSaveToEEProm = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnCompare = nullptr;
    QPushButton *btnBackups = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnImport = nullptr;
    QTabWidget *pcEEprom = nullptr;
    QTimer *Timer1 = nullptr;

    QComboBox *cbDetectorType = nullptr;
    QCheckBox *chkTrigModeHw = nullptr;
    QCheckBox *chkTrigModeSw = nullptr;
    QCheckBox *chkTrigSourceExtHw = nullptr;
    QCheckBox *chkTrigSourceSync = nullptr;
    QCheckBox *chkTrigTypeEdge = nullptr;
    QCheckBox *chkTrigTypeLevel = nullptr;

    QCheckBox *chkGetTimeStampFromPC = nullptr;
    QLineEdit *edtDateNr = nullptr;
    QLineEdit *edtDays = nullptr;
    QLineEdit *edtMonths = nullptr;
    QLineEdit *edtYears = nullptr;
    QLineEdit *edtTimeNr = nullptr;
    QLineEdit *edtSeconds = nullptr;
    QLineEdit *edtMinutes = nullptr;
    QLineEdit *edtHours = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    DeviceSession &m_session;
    void buildControls();   // eeprom_layout.cpp
    void connectControls();
    void bindFieldControls();

    // Stores the controls into the record's bytes in the order of the field table.
    void applyControls(uint8_t *record) const;
    void focusFailedControl(std::size_t row, int memoLine) const;

    // The device's record read afresh; false, with the library's error shown, when it is not.
    bool readDeviceRecord(std::vector<uint8_t> &bytes);
    // Writes the record of `file` in place of the device's `device`, after asking when it may
    // be another device's; shows how it went and the record anew.
    void writeRecordFile(const RecordFile &file, const std::vector<uint8_t> &device, const QString &source);

    // One row of the field table with its control(s).
    struct FieldControl {
        const parameter_fields::Field *field;
        QWidget *control;      // nullptr for a field without a control
        QCheckBox *partner;    // the second box of a trigger pair
    };
    std::vector<FieldControl> m_fieldControls;

    // What the last showing that read the record left in each control, row by row, so that a
    // save can tell an edit from a value the display merely rounded; empty until then.
    struct ShownState {
        QString text;                 // of an edit, or the whole text of a memo
        // of a check box, or the named box of a trigger pair, and the other box of a pair
        Qt::CheckState checked = Qt::Unchecked;
        Qt::CheckState partnerChecked = Qt::Unchecked;
        int listIndex = -1;           // the detector list's selection
    };
    std::vector<ShownState> m_shown;
};
