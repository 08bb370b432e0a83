/*
 * Builds an empty dialog with just an object name and title.
 */
#include "digio.h"

TfrmDigIO::TfrmDigIO(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDigIO"));
    setWindowTitle(QStringLiteral("Test Digital IO"));
}
