#include "program_identity.h"

#include <QApplication>
#include <QIcon>

QIcon programIcon()
{
    // The installed theme's icon where there is one (it follows the desktop's size and style),
    // the bundled drawing otherwise, e.g. when running from the build tree.
    return QIcon::fromTheme(ProgramName, QIcon(QStringLiteral(":/mx7730-demo/mx7730-demo.svg")));
}

void setProgramIdentity()
{
    QCoreApplication::setApplicationName(ProgramName);
    QCoreApplication::setApplicationVersion(programVersion());
    // Lets the desktop match the windows to the desktop entry (task bar icon, startup feedback).
    QGuiApplication::setDesktopFileName(ProgramName);
    QApplication::setWindowIcon(programIcon());
}
