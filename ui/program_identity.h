// How the program names itself to the desktop. The window captions are the windows' own texts:
// an application display name would be appended to every title bar.
#pragma once

#include "session/program_version.h"

#include <QIcon>
#include <QString>

// The name of the executable, the desktop entry and the package.
inline const QString &ProgramName = WindowsProgramName;

// The program's icon: the desktop theme's, or the one built into the program.
QIcon programIcon();

// Sets the application's name, version, desktop entry and window icon; leaves the display name
// unset.
void setProgramIdentity();
