/*
 * Declares a dialog with nothing but a constructor of its own.
 */
#pragma once

#include <QDialog>

class TfrmEEprom : public QDialog {
public:
    explicit TfrmEEprom(QWidget *parent = nullptr);
};
