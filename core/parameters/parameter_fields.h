// The fields of the device parameter window: which control shows which bytes of the parameter
// record, in which format, and how its text goes back into the record. No widgets here: the
// window reads and writes its controls and hands their texts and states to these functions.
#pragma once

#include "text/text_conversion.h"

#include <QString>
#include <QList>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parameter_fields {

// How a control shows its field and how its state goes back.
enum class Kind {
    // Edits, shown and converted back
    Integer,            // decimal; back as an integer the field holds (see unsignedFieldRange)
    Fixed,              // fixed(precision, decimals); back as a float of the field's width
    Scientific,         // scientific(precision); back as a float of the field's width
    IntegrationDelay,   // u32 counts shown as (n - 1) * 125/6 ns; back as clock(20.84)
    LaserTime,          // u32 counts shown as n * 125/6 ns; back as clock(0)
    Name,               // char[count] up to its first NUL; back with a NUL when shorter
    // Check boxes and the detector list
    Check,              // checked when non-zero; back as 1 or 0
    CheckExactlyOne,    // checked only when 1; back as 1 or 0
    TriggerPair,        // `control` checked when 1, `partner` when 0; back from `control`
    DetectorList,       // list entry code - 1; back as entry + 1, or 3 without a selection
    // Memos, one entry per line
    IntegerLines,
    ScientificLines,    // scientific(7)
    // A field with no control: always stored as 0
    AlwaysZero,
    // Edits that only show: never read back
    ShownInteger,       // decimal
    ShownZero,          // "0" whatever the record holds
    Day, Month, Years,                // parts of a packed FAT date
    HalfSeconds, Minutes, Hours,      // parts of a packed FAT time
};

enum class Storage { U8, U16, U32, I16, F32, F64, Chars };

struct Field {
    const char *control;            // the control's objectName; nullptr for AlwaysZero
    Kind kind;
    Storage storage;
    std::size_t offset;             // of the field (or the array's first entry) in the record
    int count = 1;                  // entries of an array, characters of a name
    int precision = 0;              // significant digits of Fixed and Scientific
    int decimals = 0;               // digits after the separator of Fixed
    const char *partner = nullptr;  // TriggerPair: the box checked for 0
    bool partnerFirst = false;      // TriggerPair: the partner is set first when shown
};

// Every field of the window in the order in which a save applies them. The shown-only rows sit
// beside the field they are part of; a save skips them.
const std::vector<Field> &fields();

enum class ControlType { Edit, CheckBox, List, Memo, None };
ControlType controlType(Kind kind);
bool isReadBack(Kind kind);   // false for the shown-only edits
int storageWidth(Storage storage);        // bytes of one entry
std::size_t sizeOf(const Field &field);   // bytes of the field, all entries of an array

// Edits: the text shown for the record's field, and the edited text stored into it. A text that
// does not convert throws ConversionError and leaves the record as it was.
QString editText(const Field &field, const uint8_t *record);
void storeEditText(const Field &field, const QString &text, uint8_t *record);

// Check boxes: the state shown (for a TriggerPair, of `control`; the partner's is the value 0),
// and the state stored.
bool isChecked(const Field &field, const uint8_t *record);
bool isPartnerChecked(const Field &field, const uint8_t *record);
// A flag stored with a code other than 0 or 1: neither on nor off.
bool isNeitherOnNorOff(const Field &field, const uint8_t *record);
void storeCheck(const Field &field, bool checked, uint8_t *record);

// A field without a control (AlwaysZero): its fixed value.
void storeWithoutControl(const Field &field, uint8_t *record);

// The detector list: the entry for the stored code, or -1 when the code names no entry; and the
// code stored for a selected entry (-1: none selected).
int detectorListIndex(const uint8_t *record);
void storeDetectorListIndex(int index, uint8_t *record);
constexpr uint8_t DetectorCodeWithoutSelection = 3;

// Memos: one line per array entry, joined by line breaks; and the lines of a memo's text (a
// last empty line, as left by a final line break, is no line). The views point into `text`.
QString memoText(const Field &field, const uint8_t *record);
QList<QStringView> linesOfMemoText(QStringView text);

// A memo line that did not convert, with the line's index.
class MemoLineError : public ConversionError {
public:
    MemoLineError(const ConversionError &error, int line);
    int line() const { return m_line; }

private:
    int m_line;
};

// Entry i takes line i while i is below the field's count and the number of lines; entries
// beyond the lines keep their bytes, lines beyond the count are ignored. A line equal to the one
// shown at the same index (`shownLines`) keeps the entry's bytes, so values the display rounded
// are not changed unless edited. Throws MemoLineError at the first line that does not convert;
// the record may then hold the entries converted before it.
void storeMemoLines(const Field &field, const QList<QStringView> &lines, const QList<QStringView> &shownLines,
                    uint8_t *record);

} // namespace parameter_fields
