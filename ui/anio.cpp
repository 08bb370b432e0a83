/*
 * Names and titles a dialog that has no controls or handlers.
 */
#include "anio.h"

TfrmAnIO::TfrmAnIO(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAnIO"));
    setWindowTitle(QStringLiteral("Test Analog IO"));
}
