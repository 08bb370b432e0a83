/*
 * Gives ordinary Qt line edits and check boxes shared behaviour without subclassing them. Small
 * QObjects attached as event filters keep a field's width and colours in step with its font, style
 * and palette; they are children of the field they watch, so Qt deletes them with it. Check boxes
 * are joined by lambdas on their signals, and the functions that show a record set the boxes in an
 * order that counts on those handlers.
 */
#include "field_controls.h"

#include "parameters/parameter_fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The width QLineEdit's own size hint gives for `text`, with room for the cursor after it.
int widthForText(const QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QMargins margins = edit->textMargins();
    constexpr int InnerMargin = 2;   // QLineEdit's fixed gap on either side of the text
    constexpr int Cursor = 2;
    const QFontMetrics metrics = edit->fontMetrics();
    // A text 40 pixels wide in an edit without text margins asks for 40 + 4 + 2 = 46 pixels,
    // before the style adds what its frame takes.
    const QSize contents(metrics.horizontalAdvance(text) + 2 * InnerMargin + margins.left() + margins.right() + Cursor,
                         metrics.height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

// Fixes the width once on construction and again from the event filter. Setting the width raises
// neither of the two events it reacts to, so fit does not set itself off.
class WidthFitter : public QObject {
public:
    WidthFitter(QLineEdit *edit, const QString &widest) : QObject(edit), m_edit(edit), m_widest(widest)
    {
        fit();
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_edit && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            fit();
        // False lets the edit go on to handle the event itself.
        return false;
    }

private:
    void fit() { m_edit->setFixedWidth(widthForText(m_edit, m_widest)); }

    QLineEdit *m_edit;
    QString m_widest;
};

// Takes Base and Text from the inherited Button and ButtonText whenever the palette changes.
class ButtonFaceFollower : public QObject {
public:
    using QObject::QObject;

    static void apply(QWidget *field)
    {
        // A field not yet placed in a window has no parent to ask; the ParentChange event brings
        // it here again once it has one.
        const QPalette inherited = field->parentWidget() ? field->parentWidget()->palette() : QApplication::palette(field);
        const QColor face = inherited.color(QPalette::Button);
        const QColor text = inherited.color(QPalette::ButtonText);
        QPalette own = field->palette();
        if (own.color(QPalette::Base) == face && own.color(QPalette::Text) == text)
            return;   // also ends the change event that setPalette sends
        // Given no colour group, setColor changes active, inactive and disabled alike, so the
        // field keeps this face in all three.
        own.setColor(QPalette::Base, face);
        own.setColor(QPalette::Text, text);
        field->setPalette(own);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast holds because followButtonFace, which installs this filter, takes a QLineEdit.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void makeReadOnlyResult(QLineEdit *field)
{
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
}

void selectForRetyping(QLineEdit *field)
{
    field->setFocus();
    field->selectAll();
}

void followButtonFace(QLineEdit *field)
{
    field->installEventFilter(new ButtonFaceFollower(field));
    // The filter acts on later events only, so the present palette is applied here.
    ButtonFaceFollower::apply(field);
}

void fitWidthToText(QLineEdit *edit, const QString &widest)
{
    // Needs no pointer kept: the edit owns the fitter.
    new WidthFitter(edit, widest);
}

void pairCheckBoxes(QCheckBox *first, QCheckBox *second)
{
    // Checking first unchecks second, whose own signal then sets first to checked, which it
    // already is. Connecting changes no state: two boxes that start alike stay so until one is
    // toggled.
    QObject::connect(first, &QCheckBox::toggled, second, [first, second] { second->setChecked(!first->isChecked()); });
    QObject::connect(second, &QCheckBox::toggled, first, [first, second] { first->setChecked(!second->isChecked()); });
}

void showCheckField(const parameter_fields::Field &field, QCheckBox *box, QCheckBox *partner, const uint8_t *record)
{
    // The box set last keeps its own value. Say box is on, partner off, and both read unchecked:
    // clearing box turns partner on through the pair's handler, then clearing partner turns box on
    // again.
    if (field.kind != parameter_fields::Kind::TriggerPair || !partner) {
        box->setChecked(parameter_fields::isChecked(field, record));
    } else if (field.partnerFirst) {
        partner->setChecked(parameter_fields::isPartnerChecked(field, record));
        box->setChecked(parameter_fields::isChecked(field, record));
    } else {
        box->setChecked(parameter_fields::isChecked(field, record));
        partner->setChecked(parameter_fields::isPartnerChecked(field, record));
    }
}

void showCheckFieldOrNeither(const parameter_fields::Field &field, QCheckBox *box, QCheckBox *partner,
                             const uint8_t *record)
{
    // A box still tristate from an earlier record would make the handler of settleOnFirstClick
    // take the states set next for a click.
    for (QCheckBox *each : {box, partner}) {
        if (each)
            each->setTristate(false);
    }
    showCheckField(field, box, partner, record);
    if (!parameter_fields::isNeitherOnNorOff(field, record))
        return;
    // Quietly: partly checked is no toggle, and the pair must not answer it.
    for (QCheckBox *each : {box, partner}) {
        if (!each)
            continue;
        const QSignalBlocker quiet(each);
        each->setTristate(true);
        each->setCheckState(Qt::PartiallyChecked);
    }
}

void settleOnFirstClick(QCheckBox *box, QCheckBox *partner)
{
    const auto settle = [box, partner](QCheckBox *clicked) {
        if (!clicked->isTristate() || clicked->checkState() == Qt::PartiallyChecked)
            return;
        box->setTristate(false);
        if (!partner)
            return;
        // Both boxes stop being tristate before the partner changes, so the partner's own
        // stateChanged returns at the check above.
        partner->setTristate(false);
        QCheckBox *other = clicked == box ? partner : box;
        // Qt counts a partly checked box as checked, so the click emits no toggled and the
        // handlers of pairCheckBoxes stay silent; the partner has to be set here.
        other->setChecked(!clicked->isChecked());
    };
    QObject::connect(box, &QCheckBox::stateChanged, box, [settle, box] { settle(box); });
    if (partner)
        QObject::connect(partner, &QCheckBox::stateChanged, partner, [settle, partner] { settle(partner); });
}
