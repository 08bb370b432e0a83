/*
 * Names and titles a dialog that holds no controls.
 */
#include "eeprom.h"

TfrmEEprom::TfrmEEprom(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEEprom"));
    setWindowTitle(QStringLiteral("EEprom Settings"));
}
