// The names and the version the two programs report: one definition for the windows and the
// command line.
#pragma once

#include <QString>

// The executables, which are also the names they give in --help and --version.
inline const QString WindowsProgramName = QStringLiteral("mx7730-demo");
inline const QString CommandLineProgramName = QStringLiteral("mx7730-cli");

// The project's version, as set by the build.
QString programVersion();
