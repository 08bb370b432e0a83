// Rows of caption, control and unit in a grid: how every form of the program lays out its fields.
#pragma once

#include "settings_rows.h"

#include <QString>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QWidget;

class FieldGrid {
public:
    // Adds rows to `grid`; the number fields are as wide as `widest` in their font.
    FieldGrid(QGridLayout *grid, QString widest);

    // A number field named `name` with its caption and unit.
    QLineEdit *edit(const char *name, const QString &caption, const QString &unit = {});
    QLineEdit *edit(const SettingsRow &row);
    // A check box across the row; its caption is its own text.
    QCheckBox *check(const char *name, const QString &caption);
    QCheckBox *check(const SettingsRow &row);

    // `control` with its caption (the caption names it to assistive technology) and unit; the
    // caption's label.
    QLabel *addRow(const QString &caption, QWidget *control, const QString &unit = {});
    // A control that takes the unit's column too.
    void addWideRow(const QString &caption, QWidget *control);
    void addWide(QWidget *widget);
    // Pushes the rows to the top of a taller box.
    void finish();

    // The caption of the row added last.
    QLabel *lastCaption() const { return m_lastCaption; }

private:
    QGridLayout *m_grid;
    QString m_widest;
    int m_row = 0;
    QLabel *m_lastCaption = nullptr;
};

// The caption of a row as the program shows it.
QString captionOf(const char *text);
