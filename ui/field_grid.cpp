/*
 * Builds form rows in a three-column grid, with m_row as the next free row that each added row
 * moves on by one. Number fields pass through addRow, which also remembers the caption label;
 * check boxes and wide widgets span the columns and leave that label as it was.
 */
#include "field_grid.h"

#include "field_controls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

QString captionOf(const char *text)
{
    return text ? QString::fromLatin1(text) : QString();
}

// QGridLayout reports one row even while empty, hence the test of its item count. A grid with rows
// 0 to 2 in use continues at 3.
FieldGrid::FieldGrid(QGridLayout *grid, QString widest) : m_grid(grid), m_widest(std::move(widest))
{
    // Rows continue below whatever the grid holds already.
    m_row = grid->count() == 0 ? 0 : grid->rowCount();
}

QLineEdit *FieldGrid::edit(const char *name, const QString &caption, const QString &unit)
{
    auto *control = new QLineEdit;
    control->setObjectName(QString::fromLatin1(name));
    fitWidthToText(control, m_widest);
    addRow(caption, control, unit);
    return control;
}

QLineEdit *FieldGrid::edit(const SettingsRow &row)
{
    return edit(row.name, captionOf(row.caption), captionOf(row.unit));
}

QCheckBox *FieldGrid::check(const char *name, const QString &caption)
{
    auto *control = new QCheckBox(caption);
    control->setObjectName(QString::fromLatin1(name));
    m_grid->addWidget(control, m_row++, 0, 1, 3);
    return control;
}

QCheckBox *FieldGrid::check(const SettingsRow &row)
{
    return check(row.name, captionOf(row.caption));
}

QLabel *FieldGrid::addRow(const QString &caption, QWidget *control, const QString &unit)
{
    auto *label = new QLabel(caption);
    label->setBuddy(control);
    m_grid->addWidget(label, m_row, 0);
    m_grid->addWidget(control, m_row, 1);
    if (!unit.isEmpty())
        m_grid->addWidget(new QLabel(unit), m_row, 2);
    ++m_row;
    m_lastCaption = label;
    return label;
}

void FieldGrid::addWideRow(const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption);
    label->setBuddy(control);
    m_grid->addWidget(label, m_row, 0);
    m_grid->addWidget(control, m_row++, 1, 1, 2);
    m_lastCaption = label;
}

void FieldGrid::addWide(QWidget *widget)
{
    m_grid->addWidget(widget, m_row++, 0, 1, 3);
}

void FieldGrid::finish()
{
    // m_row is now the empty row below the last one and takes all spare height, so this call
    // belongs after the last row.
    m_grid->setRowStretch(m_row, 1);
}
