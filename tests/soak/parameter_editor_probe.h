// Drives the parameter editor's controls with random edits and tells which bytes of the record a
// save may change. Its map from control to bytes is written here from the record's layout, apart
// from the editor's own, so a save that writes a field nobody edited is caught.
//
// What a save may change: the bytes of each control whose state differs from what the last
// successful showing left in it (memos line by line), Control.RamSpectra (always stored as 0) and
// Detector.SensorType (the list's selection rule). Bytes 0-1, 180-183 and everything from 49556
// on belong to the board: never.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class RandomTexts;

class ParameterEditorProbe {
public:
    // Binds every control of the map by objectName; throws when the editor lacks one.
    explicit ParameterEditorProbe(QWidget *editor);

    // Takes the controls' states as the showing left them.
    void takeBaseline();

    // Changes one random control: a random text (valid, huge, garbage or empty), a click on a
    // check box, another detector, one memo line replaced, lines cut off or added. Returns what it
    // did, for the trace.
    QString randomEdit(RandomTexts &texts);

    // One flag per byte of a record of `size` bytes: whether a save may change it now.
    std::vector<bool> bytesSaveMayChange(std::size_t size) const;

    // The control or region a byte belongs to, for reports.
    QString whatIsAt(std::size_t offset) const;

private:
    enum class Type { Edit, Check, List, Memo };
    enum class Value { Integer, Real, Text, None };   // what a valid text looks like
    struct Control {
        const char *name;
        Type type;
        Value value;
        std::size_t offset;
        std::size_t width;   // bytes of the field (of one entry for a memo); 0: shown only
        int entries = 1;     // memo lines that map to entries
        QWidget *widget = nullptr;
    };
    struct State {
        QString text;
        bool checked = false;
        int index = -1;
        QStringList lines;
    };

    static std::vector<Control> layout();
    static QStringList memoLines(const QString &text);
    State stateOf(const Control &control) const;
    QString randomText(RandomTexts &texts, Value value) const;

    std::vector<Control> m_controls;
    std::vector<State> m_baseline;   // empty until a showing succeeded
};
