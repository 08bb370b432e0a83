// An operator's session on the four windows, driven at random from one seed, with faults
// injected into the simulated library and devices plugged and unplugged under it. It checks as
// it goes what every save leaves in the parameter record and what the windows hand to the
// library; the caller checks the rest at the end (messages, message boxes, sanitizers).
#pragma once

#include "parameter_editor_probe.h"
#include "random_texts.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

class MessageTally;
class ModalMessageSink;
class MainWindow;
class AnalogIoWindow;
class DigitalIoWindow;
class ParameterWindow;
class QCheckBox;
class QLineEdit;
class QPushButton;

struct SoakFigures {
    long long actions = 0;
    long long runsStarted = 0;
    long long countedRuns = 0;
    long long endlessRuns = 0;
    long long ramRuns = 0;
    long long startsRefused = 0;   // Start clicked, no run began (bad text, library refusal)
    long long stops = 0;
    long long plugs = 0;
    long long unplugs = 0;
    long long unplugsOfActiveDevice = 0;
    long long unplugsDuringRun = 0;
    long long activations = 0;
    long long deactivations = 0;
    long long listUpdates = 0;
    long long communicationOpenings = 0;
    long long graphToggles = 0;
    long long editorShowings = 0;
    long long savesSucceeded = 0;   // checked: only edited fields changed
    long long savesFailed = 0;      // checked: record untouched
    long long savesUnchecked = 0;   // the record could not be read around the save
    long long settingsWritesChecked = 0;
    long long settingsReads = 0;
    long long digitalClicks = 0;
    long long analogClicks = 0;
    std::map<std::string, long long> faults;   // by operation

    long long faultsInjected() const;
};

class SoakSession {
public:
    SoakSession(uint64_t seed, MainWindow &form, DigitalIoWindow &digIO, AnalogIoWindow &anIO, ParameterWindow &editor,
                MessageTally &tally, ModalMessageSink &boxes);

    // Acts until the main window has handled `messages` measurement messages, or `seconds` have
    // passed (then false).
    bool run(long long messages, double seconds);

    // Closes the secondary windows and the main window as the operator would, then handles
    // whatever is still posted; false when messages stay undelivered.
    bool finish();

    const SoakFigures &figures() const { return m_figures; }
    // The last actions, oldest first, for a report.
    QStringList lastActions() const;

private:
    struct Slot {
        std::string serial;
        bool attached;
    };
    struct Run {
        bool active = false;
        int expected = -1;        // messages of a counted run; -1 endless
        long long postedAtStart = 0;
        long long stopAfter = 0;  // an endless run is stopped after this many messages
        std::string serial;
    };

    // Actions
    void openCommunication();
    void updateList();
    void activate();
    void deactivate();
    void unplug();
    void unplugDevice(const std::string &serial);
    void plug();
    void changeListedStatus();
    void startRun();
    void waitForRun();
    void stopRun();
    void toggleOptions();
    void readSettings();
    void writeSettings();
    void editParameters();
    void useDigitalWindow();
    void useAnalogWindow();
    void injectFault();

    // Helpers
    bool communicationOpen() const;
    int rowOf(const std::string &serial) const;
    bool activeDeviceUsable() const;   // listed as in use by this program
    void selectActiveRow();
    void randomizeSettings(bool everyField);   // valid texts
    void spoilSetting();                        // one bad text
    void noteRunProgress();
    void checkInvariants();
    void pump(int milliseconds);
    template <class Done>
    bool pumpUntil(Done done, int milliseconds);
    void trace(const QString &text);
    void report(const QString &failure);

    std::mt19937_64 m_random;
    RandomTexts m_texts;
    MainWindow &m_form;
    DigitalIoWindow &m_digIO;
    AnalogIoWindow &m_anIO;
    ParameterWindow &m_editor;
    MessageTally &m_tally;
    ModalMessageSink &m_boxes;
    ParameterEditorProbe m_editorProbe;

    std::vector<Slot> m_slots;
    std::string m_activeSerial;   // the device this session last activated
    Run m_run;
    bool m_lastStartRefused = false;
    bool m_lastSaveFailed = false;
    SoakFigures m_figures;
    std::deque<QString> m_trace;
    bool m_traceToStderr = false;
    int m_reports = 0;
};
