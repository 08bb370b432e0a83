// Check boxes that show fields of a record, as both the main window and the parameter window
// use them.
#pragma once

#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace eeprom {
struct Field;
}

// Makes two boxes a pair of opposites, like two radio buttons that can also be switched from the
// checked side: a change of either, by the operator or from code, gives the other the opposite
// state. Setting a box to the state it has emits nothing, so the chain stops there.
void pairCheckBoxes(QCheckBox *first, QCheckBox *second);

// Makes `field` show a result: selectable and copyable, but neither typed into nor a stop of the
// Tab key.
void makeReadOnlyResult(QLineEdit *field);

// Gives a read-only field the button-face colours of the palette it is in, also after the desktop's
// palette changes: information, not input.
void followButtonFace(QLineEdit *field);

// Shows a check-box field of `record`. A trigger pair sets its two boxes in the field's order, so
// for a code above 1 the pair ends as its handlers leave it.
void showCheckField(const eeprom::Field &field, QCheckBox *box, QCheckBox *partner, const uint8_t *record);

class QLineEdit;
class QString;

// Keeps `edit` just wide enough for `widest` in its font, with its frame and margins, and again
// whenever its font or style changes: a number wider than its field would lose its first digits.
void fitWidthToText(QLineEdit *edit, const QString &widest);
