// How the program names itself to the desktop. The window captions are the windows' own texts:
// an application display name would be appended to every title bar.
#pragma once

#include <QString>

// The name of the executable, the desktop entry and the package.
inline const QString ProgramName = QStringLiteral("mx7730-demo");

// Sets the application's name and version; leaves the display name unset.
void setProgramIdentity();
