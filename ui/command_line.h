// The program's command line: --help and --version answer with a text instead of the windows.
#pragma once

#include <QString>
#include <QStringList>

struct CommandLineAnswer {
    bool done = false;   // the program ends with exitCode instead of starting the windows
    int exitCode = 0;
    QString output;      // for standard output
    QString error;       // for standard error

    // Writes the texts and returns the exit code.
    int print() const;
};

// Before Qt has taken its own options (-platform and the like), those are let through; after,
// and any other option the program does not know at any time, are a mistake.
enum class UnknownOptions { Pass, Refuse };

// The exit status for a mistake on the command line, as command-line tools use it.
constexpr int UsageErrorExitCode = 2;

// The arguments as the program was started with them, the program's path first.
QStringList commandLineArguments(int argc, const char *const *argv);
// Needs the application's name and version set, not the application itself, so that --help
// answers without a display.
CommandLineAnswer readCommandLine(const QStringList &arguments, UnknownOptions unknown);
