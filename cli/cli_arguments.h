// The command line of mx7730-cli read into what to do: the command, its device, its options.
// Only the form of the arguments is checked here; values that need the device (a pixel range)
// are checked once it is open, and before the library sees them.
#pragma once

#include "session/board_facts.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class StartGate;

enum class CliCommand { List, Info, Measure, Eeprom, Io, Record, Show, Calibrate, Accept, Results };

struct MeasureArguments {
    int scans = 1;                        // -1: until interrupted
    // Texts converted by the measurement settings' rules; empty: the default.
    QString startPixel, stopPixel, integrationTime, averages, delay;
    bool fromEeprom = false;
    int darkScans = 0;
    std::optional<int> shutterOutput;     // a digital output port
    QString darkFile, referenceFile;      // CSV files of a dark or reference saved earlier
    // counts, dark, transmittance, absorbance; empty: dark when a dark is given, else counts.
    QString mode;
    bool acceptOtherSettings = false;     // use a dark or reference taken at other settings
    bool acceptLitDark = false;           // keep a dark that holds light or saturated pixels
    bool acceptSaturatedReference = false;   // keep a reference that holds saturated pixels
    // How the spectra are written: csv (each with its # header), wide (one header, a row per
    // spectrum), json (one document with the spectra as arrays).
    QString format = QStringLiteral("csv");
    bool peaks = false;                   // the peak list of each spectrum instead of its points
    double peakFraction = 0.05;
    double peakHeight = 0.0;
    double peakSeparation = 1.0;          // nm
};

struct EepromArguments {
    QString action;                       // get, set, dump, load, diff, restore, export, import
    QStringList fields;                   // get: paths; set: PATH=VALUE
    QString file;                         // dump, load, diff, restore, export, import
    bool yes = false;                     // import: without asking
    bool otherDevice = false;             // restore, import: also another device's record
};

struct IoArguments {
    std::vector<std::pair<int, int>> digitalOutputs;            // port, level
    struct Pwm { int port; int frequency; int duty; };
    std::vector<Pwm> pwmOutputs;
    std::vector<std::pair<int, QString>> analogOutputs;         // port, volts as typed
    bool readDigital = false;
    bool readAnalog = false;
};

struct RecordArguments {
    QString file;                         // the recording to write
    bool overwrite = false;               // an existing file is replaced only when asked
};

struct ShowArguments {
    QString file;                         // the recording to read
    std::optional<qint64> spectrum;       // export this spectrum (1-based) as CSV
    bool all = false;                     // export every spectrum as CSV
};

struct CalibrateArguments {
    int order = 2;                        // of the wavelength polynomial, 1 to 4
    bool write = false;                   // store the fitted polynomial in the record
    QString lines;                        // a known-line list file; empty: the saved list
};

struct AcceptArguments {
    QString reportFolder;                 // the report and the recordings of the frames
    QString limitsFile;                   // empty: the limits shipped with the program
    std::optional<int> shutterOutput = mxboard::ShutterOutput; // the digital output that shuts the light off while high;
                                          // none: the operator is asked on the terminal
    std::map<QString, int> shutterOutputOf;   // SERIAL=K: one device's own, over shutterOutput
};

// Where a run is stored and who made it: --database, --bench, --operator; empty: the defaults
// (the bench's SQLite, the host name, the login name).
struct StoreArguments {
    QString database, bench, operatorName;
};

struct ResultsArguments {
    QString action;                       // list, show, stats, export, sync (to --database, a server)
    QString runId;                        // show
    QString serial, bench, kind, verdict, since, until;   // list, stats, export: the filters
    QString check, figure;                // stats
    QString by;                           // stats: bench, detector, day; empty: all in one group
    QString format;                       // export: csv, json, junit
};

struct CliArguments {
    // Set when the command line asks for help or the version: the text to print, and nothing to run.
    std::optional<QString> answer;

    CliCommand command = CliCommand::List;
    QString serial;
    // measure, record, accept on several devices at once: the serial numbers given
    // (SERIAL,SERIAL,...), or every attached device (all). `serial` is then empty.
    QStringList serials;
    bool allDevices = false;
    bool severalDevices() const { return allDevices || !serials.isEmpty(); }
    // Set for each device's own arguments when several start their runs together.
    std::shared_ptr<StartGate> startGate;
    bool json = false;
    QString output;                       // measure, show: the CSV file; empty: standard output
    MeasureArguments measure;             // measure and record
    RecordArguments record;
    ShowArguments show;
    EepromArguments eeprom;
    IoArguments io;
    CalibrateArguments calibrate;         // with `measure` for its spectrum's settings
    AcceptArguments accept;
    StoreArguments store;                 // accept, results
    ResultsArguments results;
};

// `arguments` as main() has them, the program's name first. Throws CommandError (usage).
CliArguments parseCliArguments(const QStringList &arguments);

// Whether the command line asks for JSON (--json or -json among the options, before any "--"),
// whether or not it parses.
bool jsonAsked(const QStringList &arguments);

// The overview of the commands and the exit statuses, as --help prints it.
QString cliOverview();
