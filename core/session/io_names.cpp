/*
 * Builds labels from the zero-based port: 2 gives "DI3 (port 2)".
 */
#include "session/io_names.h"

QString digitalOutputName(int port)
{
    return QStringLiteral("DO%1 (port %2)").arg(port + 1).arg(port);
}

QString digitalInputName(int port)
{
    return QStringLiteral("DI%1 (port %2)").arg(port + 1).arg(port);
}
