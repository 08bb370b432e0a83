#include "field_controls.h"

#include "eeprom_fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>

namespace {

// Takes Base and Text from the inherited Button and ButtonText whenever the palette changes.
class ButtonFaceFollower : public QObject {
public:
    using QObject::QObject;

    static void apply(QWidget *field)
    {
        const QPalette inherited = field->parentWidget() ? field->parentWidget()->palette() : QApplication::palette(field);
        const QColor face = inherited.color(QPalette::Button);
        const QColor text = inherited.color(QPalette::ButtonText);
        QPalette own = field->palette();
        if (own.color(QPalette::Base) == face && own.color(QPalette::Text) == text)
            return;   // also ends the change event that setPalette sends
        own.setColor(QPalette::Base, face);
        own.setColor(QPalette::Text, text);
        field->setPalette(own);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void followButtonFace(QLineEdit *field)
{
    field->installEventFilter(new ButtonFaceFollower(field));
    ButtonFaceFollower::apply(field);
}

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
