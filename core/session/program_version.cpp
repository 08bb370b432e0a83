/*
 * Wraps the build's MX_PROGRAM_VERSION, which must be a string literal, as a QString.
 */
#include "session/program_version.h"

QString programVersion()
{
    return QStringLiteral(MX_PROGRAM_VERSION);
}
