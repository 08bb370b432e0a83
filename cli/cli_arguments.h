// The command line of mx7730-cli read into what to do: the command, its device, its options.
// Only the form of the arguments is checked here; values that need the device (a pixel range)
// are checked once it is open, and before the library sees them.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

enum class CliCommand { List, Info, Measure, Eeprom, Io, Accept };

struct MeasureArguments {
    int scans = 1;                        // -1: until interrupted
    // Texts converted by the measurement settings' rules; empty: the default.
    QString startPixel, stopPixel, integrationTime, averages, delay;
    bool fromEeprom = false;
    int darkScans = 0;
    std::optional<int> shutterOutput;     // a digital output port
};

struct EepromArguments {
    QString action;                       // get, set, dump, load
    QStringList fields;                   // get: paths; set: PATH=VALUE
    QString file;                         // dump, load
};

struct IoArguments {
    std::vector<std::pair<int, int>> digitalOutputs;            // port, level
    struct Pwm { int port; int frequency; int duty; };
    std::vector<Pwm> pwmOutputs;
    std::vector<std::pair<int, QString>> analogOutputs;         // port, volts as typed
    bool readDigital = false;
    bool readAnalog = false;
};

struct AcceptArguments {
    QString reportFolder;                 // the report and the recordings of the frames
    QString limitsFile;                   // empty: the limits shipped with the program
    int shutterOutput = 9;                // the digital output that shuts the light off while high
};

struct CliArguments {
    // Set when the command line asks for help or the version: the text to print, and nothing to run.
    std::optional<QString> answer;

    CliCommand command = CliCommand::List;
    QString serial;
    bool json = false;
    QString output;                       // measure: the CSV file; empty: standard output
    MeasureArguments measure;
    EepromArguments eeprom;
    IoArguments io;
    AcceptArguments accept;
};

// `arguments` as main() has them, the program's name first. Throws CommandError (usage).
CliArguments parseCliArguments(const QStringList &arguments);

// The overview of the commands and the exit statuses, as --help prints it.
QString cliOverview();
