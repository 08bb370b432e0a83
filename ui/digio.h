/*
 * Declares a plain dialog with a constructor and no further members.
 */
#pragma once

#include <QDialog>

class TfrmDigIO : public QDialog {
public:
    explicit TfrmDigIO(QWidget *parent = nullptr);
};
