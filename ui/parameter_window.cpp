#include "parameter_window.h"

#include "parameters/parameter_fields.h"
#include "event_guard.h"
#include "field_controls.h"
#include "session/device_session.h"
#include "message_box.h"
#include "text/number_format.h"
#include "parameter_record.h"
#include "screen_fit.h"
#include "session/system_clock.h"
#include "text/text_conversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>

#include <stdexcept>

using parameter_fields::ControlType;
using parameter_fields::Field;
using parameter_fields::Kind;

ParameterWindow::ParameterWindow(DeviceSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("frmEEprom"));
    setWindowTitle(QStringLiteral("EEprom Settings"));
    buildControls();
    bindFieldControls();
    connectControls();
}

void ParameterWindow::bindFieldControls()
{
    for (const Field &field : parameter_fields::fields()) {
        FieldControl bound{&field, nullptr, nullptr};
        if (field.control) {
            bound.control = findChild<QWidget *>(QString::fromLatin1(field.control));
            if (!bound.control)
                throw std::logic_error(std::string("parameter window has no control ") + field.control);
        }
        if (field.partner) {
            bound.partner = findChild<QCheckBox *>(QString::fromLatin1(field.partner));
            if (!bound.partner)
                throw std::logic_error(std::string("parameter window has no control ") + field.partner);
        }
        m_fieldControls.push_back(bound);
    }
}

void ParameterWindow::connectControls()
{
    // Not the dialog's automatic accept: the window closes only after a successful write.
    connect(btnSaveToEEProm, &QPushButton::clicked, this, guarded([this] { btnSaveToEEPromClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCompare, &QPushButton::clicked, this, guarded([this] { btnCompareClick(); }));
    connect(btnBackups, &QPushButton::clicked, this, guarded([this] { btnBackupsClick(); }));
    connect(btnExport, &QPushButton::clicked, this, guarded([this] { btnExportClick(); }));
    connect(btnImport, &QPushButton::clicked, this, guarded([this] { btnImportClick(); }));
    connect(chkGetTimeStampFromPC, &QCheckBox::toggled, this, guarded([this] { chkGetTimeStampFromPCClick(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    pairCheckBoxes(chkTrigModeHw, chkTrigModeSw);
    pairCheckBoxes(chkTrigSourceExtHw, chkTrigSourceSync);
    pairCheckBoxes(chkTrigTypeEdge, chkTrigTypeLevel);
    for (const FieldControl &bound : m_fieldControls) {
        if (parameter_fields::controlType(bound.field->kind) == ControlType::CheckBox)
            settleOnFirstClick(static_cast<QCheckBox *>(bound.control), bound.partner);
    }
}

void ParameterWindow::showEvent(QShowEvent *event)
{
    // A spontaneous show is the window system restoring the window, not a new showing. A new
    // showing opens on the record's name, wherever the last one left the focus.
    if (!event->spontaneous()) {
        edtUserFriendly->setFocus();
        runGuarded([this] { FormShow(); });
    }
    QDialog::showEvent(event);
}

void ParameterWindow::FormShow()
{
    ParameterRecord record;
    if (const auto read = m_session.readParameters(record); !read.ok) {
        showLibraryError(parameterReadErrorText(read.code), read.code);
        return;
    }
    const uint8_t *bytes = record.bytes().data();

    std::vector<ShownState> shown(m_fieldControls.size());
    for (std::size_t row = 0; row < m_fieldControls.size(); ++row) {
        const FieldControl &bound = m_fieldControls[row];
        const Field &field = *bound.field;
        switch (parameter_fields::controlType(field.kind)) {
        case ControlType::Edit: {
            auto *edit = static_cast<QLineEdit *>(bound.control);
            edit->setText(parameter_fields::editText(field, bytes));
            edit->setCursorPosition(0);   // a long number shows its start
            shown[row].text = edit->text();
            break;
        }
        case ControlType::CheckBox: {
            showCheckFieldOrNeither(field, static_cast<QCheckBox *>(bound.control), bound.partner, bytes);
            break;
        }
        case ControlType::List: {
            // A code that names no detector leaves the earlier selection.
            auto *list = static_cast<QComboBox *>(bound.control);
            if (const int index = parameter_fields::detectorListIndex(bytes); index >= 0)
                list->setCurrentIndex(index);
            shown[row].listIndex = list->currentIndex();
            break;
        }
        case ControlType::Memo: {
            auto *memo = static_cast<QPlainTextEdit *>(bound.control);
            shown[row].text = parameter_fields::memoText(field, bytes);
            // Filling thousands of lines is most of a showing's time: a memo that already holds
            // exactly this text keeps it. Otherwise one call fills the document, so the memo lays
            // out once; the document's own setPlainText, since the memo's would then apply the
            // character format once more to every line.
            if (memo->toPlainText() != shown[row].text)
                memo->document()->setPlainText(shown[row].text);
            memo->document()->clearUndoRedoStacks();
            memo->document()->setModified(false);
            memo->moveCursor(QTextCursor::Start);
            break;
        }
        case ControlType::None:
            break;
        }
    }
    // The trigger pairs settle only once both boxes are set, so their states are taken last.
    for (std::size_t row = 0; row < m_fieldControls.size(); ++row) {
        const FieldControl &bound = m_fieldControls[row];
        if (parameter_fields::controlType(bound.field->kind) == ControlType::CheckBox)
            shown[row].checked = static_cast<QCheckBox *>(bound.control)->checkState();
        if (bound.partner)
            shown[row].partnerChecked = bound.partner->checkState();
    }
    m_shown = std::move(shown);
}

void ParameterWindow::btnSaveToEEPromClick()
{
    const ParameterUpdateResult result = m_session.updateParameters(
        [this](DeviceParameters &record) { applyControls(reinterpret_cast<uint8_t *>(&record)); });
    if (!result.ok()) {
        showLibraryError(result.errorText(), result.code);
        return;
    }
    accept();
}

void ParameterWindow::applyControls(uint8_t *record) const
{
    // A control still showing what the last showing put there keeps the bytes just read: the
    // display rounds (fixed and scientific formats, nanoseconds, check boxes for values other
    // than 0 and 1), and opening and saving must not change what nobody edited.
    const bool compare = !m_shown.empty();
    for (std::size_t row = 0; row < m_fieldControls.size(); ++row) {
        const FieldControl &bound = m_fieldControls[row];
        const Field &field = *bound.field;
        if (!parameter_fields::isReadBack(field.kind))
            continue;
        try {
            switch (parameter_fields::controlType(field.kind)) {
            case ControlType::Edit: {
                const QString text = static_cast<QLineEdit *>(bound.control)->text();
                if (!compare || text != m_shown[row].text)
                    parameter_fields::storeEditText(field, text, record);
                break;
            }
            case ControlType::CheckBox: {
                // Edited when either box of a pair moved: a stored code above 1 shows both boxes
                // partly checked, and a click on either makes them checked and unchecked.
                const auto *box = static_cast<QCheckBox *>(bound.control);
                const bool edited = !compare || box->checkState() != m_shown[row].checked
                    || (bound.partner && bound.partner->checkState() != m_shown[row].partnerChecked);
                if (edited)
                    parameter_fields::storeCheck(field, box->checkState() == Qt::Checked, record);
                break;
            }
            case ControlType::List: {
                // An unchanged selection may stand for a code the list does not name.
                const int index = static_cast<QComboBox *>(bound.control)->currentIndex();
                if (!compare || index != m_shown[row].listIndex)
                    parameter_fields::storeDetectorListIndex(index, record);
                break;
            }
            case ControlType::Memo: {
                const QString text = static_cast<QPlainTextEdit *>(bound.control)->toPlainText();
                parameter_fields::storeMemoLines(field, parameter_fields::linesOfMemoText(text),
                                       compare ? parameter_fields::linesOfMemoText(m_shown[row].text) : QList<QStringView>(),
                                       record);
                break;
            }
            case ControlType::None:
                parameter_fields::storeWithoutControl(field, record);
                break;
            }
        } catch (const parameter_fields::MemoLineError &error) {
            focusFailedControl(row, error.line());
            throw;
        } catch (const ConversionError &) {
            focusFailedControl(row, -1);
            throw;
        }
    }
}

void ParameterWindow::focusFailedControl(std::size_t row, int memoLine) const
{
    QWidget *control = m_fieldControls[row].control;
    if (!control)
        return;
    for (int page = 0; page < pcEEprom->count(); ++page) {
        if (pcEEprom->widget(page)->isAncestorOf(control))
            pcEEprom->setCurrentIndex(page);
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control); memo && memoLine >= 0) {
        QTextCursor cursor(memo->document()->findBlockByNumber(memoLine));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        memo->setTextCursor(cursor);
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->selectAll();
    }
    control->setFocus();
    if (auto *area = qobject_cast<QScrollArea *>(pcEEprom->currentWidget()))
        area->ensureWidgetVisible(control);
}

void ParameterWindow::chkGetTimeStampFromPCClick()
{
    if (chkGetTimeStampFromPC->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void ParameterWindow::Timer1Timer()
{
    if (!isVisible())
        return;
    const QDate date = localDateTime().date();
    const int years = date.year() - 1980;
    edtYears->setText(formatInteger(years));
    edtMonths->setText(formatInteger(date.month()));
    edtDays->setText(formatInteger(date.day()));
    edtDateNr->setText(formatInteger(packFatDate(years, date.month(), date.day())));

    const QTime time = localDateTime().time();
    const auto halfSeconds = int(roundHalfEven(time.second() / 2.0));
    edtSeconds->setText(formatInteger(halfSeconds));
    edtMinutes->setText(formatInteger(time.minute()));
    edtHours->setText(formatInteger(time.hour()));
    edtTimeNr->setText(formatInteger(packFatTime(time.hour(), time.minute(), halfSeconds)));
}
