// Opens a file or folder in the desktop's own program for it, so that tests can see what would
// be opened without starting anything.
#pragma once

#include <QString>
#include <functional>

// False when the desktop has nothing to open it with.
bool openOnDesktop(const QString &path);

// Replaces the desktop; an empty function restores it. Returns the previous opener.
using DesktopOpener = std::function<bool(const QString &path)>;
DesktopOpener setDesktopOpener(DesktopOpener opener);
