#include "program_identity.h"

#include <QCoreApplication>

void setProgramIdentity()
{
    QCoreApplication::setApplicationName(ProgramName);
    QCoreApplication::setApplicationVersion(QStringLiteral(MX_PROGRAM_VERSION));
}
