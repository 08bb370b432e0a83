// Check boxes that show fields of a record, as both the main window and the parameter window
// use them.
#pragma once

#include "text/text_conversion.h"

#include <QLineEdit>

#include <cstdint>

class QCheckBox;

namespace parameter_fields {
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
void showCheckField(const parameter_fields::Field &field, QCheckBox *box, QCheckBox *partner, const uint8_t *record);

// As showCheckField, but a flag stored with a code other than 0 or 1 is shown partly checked on
// its box, and on both boxes of a pair, so that the operator sees that it is neither. The boxes
// must have been given to settleOnFirstClick.
void showCheckFieldOrNeither(const parameter_fields::Field &field, QCheckBox *box, QCheckBox *partner,
                             const uint8_t *record);

// The first click on a partly checked box, or on its partner, makes the field an ordinary
// two-state edit again: the clicked box checked, a partner the opposite.
void settleOnFirstClick(QCheckBox *box, QCheckBox *partner);

class QString;

// Keeps `edit` just wide enough for `widest` in its font, with its frame and margins, and again
// whenever its font or style changes: a number wider than its field would lose its first digits.
void fitWidthToText(QLineEdit *edit, const QString &widest);

// Takes the operator to `field`, its text selected, ready to type over it: where a text that did
// not convert leaves them.
void selectForRetyping(QLineEdit *field);

// `convert` applied to the text of `field`. A text that does not convert selects the field for
// retyping, and the error goes on to be shown as before.
template <class Convert>
auto convertFieldText(QLineEdit *field, Convert convert) -> decltype(convert(field->text()))
{
    try {
        return convert(field->text());
    } catch (const ConversionError &) {
        selectForRetyping(field);
        throw;
    }
}
