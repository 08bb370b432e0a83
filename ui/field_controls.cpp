#include "field_controls.h"

#include "eeprom_fields.h"

#include <QCheckBox>

void pairCheckBoxes(QCheckBox *first, QCheckBox *second)
{
    QObject::connect(first, &QCheckBox::toggled, second, [first, second] { second->setChecked(!first->isChecked()); });
    QObject::connect(second, &QCheckBox::toggled, first, [first, second] { first->setChecked(!second->isChecked()); });
}

void showCheckField(const eeprom::Field &field, QCheckBox *box, QCheckBox *partner, const uint8_t *record)
{
    if (field.kind != eeprom::Kind::TriggerPair || !partner) {
        box->setChecked(eeprom::isChecked(field, record));
    } else if (field.partnerFirst) {
        partner->setChecked(eeprom::isPartnerChecked(field, record));
        box->setChecked(eeprom::isChecked(field, record));
    } else {
        box->setChecked(eeprom::isChecked(field, record));
        partner->setChecked(eeprom::isPartnerChecked(field, record));
    }
}
