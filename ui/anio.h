/*
 * Declares a dialog that adds only a constructor to QDialog.
 */
#pragma once

#include <QDialog>

class TfrmAnIO : public QDialog {
public:
    explicit TfrmAnIO(QWidget *parent = nullptr);
};
