/*
 * Operates the program's windows at random against a simulated board until a given number of
 * measurement messages has been handled. run() draws one weighted action after another, then
 * updates the run's bookkeeping, checks the invariants and lets events through. What the session
 * believes about the board is kept in m_run, m_activeSerial and m_slots; the actions update these
 * as they go, and later actions decide by them. Writes to the parameter record are checked by
 * comparing its bytes before and after. report() adds the recent trace to a failure and lets the
 * session continue. finish() comes last, as it closes the main window.
 */
#include "soak_session.h"

#include "analog_io_window.h"
#include "chart_widget.h"
#include "digital_io_window.h"
#include "parameter_window.h"
#include "main_window.h"
#include "parameters/measurement_settings.h"
#include "message_tally.h"
#include "modal_message_sink.h"
#include "mx7730_sim.h"
#include "parameter_record.h"
#include "text/text_conversion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <iterator>

namespace {

// Number of trace lines kept for a failure report; trace() drops the oldest one beyond that.
constexpr std::size_t TraceLength = 60;
constexpr int MaximumReports = 20;   // detailed failure reports; the count goes on
// Equal to the largest entry of PixelCounts, so one full spectrum of the biggest simulated
// detector just fits. checkInvariants() reports a series that is longer.
constexpr int MaximumChartPoints = 4096;

// Every operation of the library, and the failures of spectra in a running measurement.
constexpr std::array<const char *, 24> FaultOperations = {
    "MXS_Init", "MXS_Register", "MXS_Done", "MXS_GetNrOfDevices", "MXS_GetList", "MXS_Activate",
    "MXS_Deactivate", "MXS_GetVersionInfo", "MXS_GetNumPixels", "MXS_GetParameter", "MXS_SetParameter",
    "MXS_GetLambda", "MXS_PrepareMeasure", "MXS_Measure", "MXS_StopMeasure", "MXS_GetScopeData",
    "MXS_GetSaturatedPixels", "MXS_SetPrescanMode", "MXS_SetDigOut", "MXS_SetPwmOut", "MXS_GetDigIn",
    "MXS_SetAnalogOut", "MXS_GetAnalogIn", "Measurement"};

// Detector sizes that plug() draws from with equal chance per entry. 1024 is listed twice and so
// comes up in 2 of 8 draws.
constexpr std::array<uint16_t, 8> PixelCounts = {64, 256, 512, 1024, 1024, 2048, 3648, 4096};

// Finds a control by its object name and type, at any depth below the window. A missing control
// throws instead of returning null, so a renamed control ends the session with its name in the
// message rather than with a null access in the caller.
template <class Control>
Control *child(QObject *window, const char *name)
{
    auto *found = window->findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return found;
}

QString joined(const QStringList &texts)
{
    return texts.join(QStringLiteral(" | "));
}

} // namespace

// Sums the injections over the operations. One injection counts once even when injectFault() arms
// it for up to three calls, and also when it is cleared before a call has met it.
long long SoakFigures::faultsInjected() const
{
    long long total = 0;
    for (const auto &entry : faults)
        total += entry.second;
    return total;
}

// m_texts holds a reference to m_random, so the texts and the choice of actions draw from one
// generator. A seed therefore fixes the stream of numbers; what a number is used for still depends
// on when messages arrive.
SoakSession::SoakSession(uint64_t seed, MainWindow &form, DigitalIoWindow &digIO, AnalogIoWindow &anIO, ParameterWindow &editor,
                         MessageTally &tally, ModalMessageSink &boxes)
    : m_random(seed), m_texts(m_random), m_form(form), m_digIO(digIO), m_anIO(anIO), m_editor(editor),
      m_tally(tally), m_boxes(boxes), m_editorProbe(&editor)
{
    // The first three are attached from the start (see the test's device list).
    for (const char *serial : {"SOAK1", "SOAK2", "SOAK3"})
        m_slots.push_back({serial, true});
    // These start detached, so plug() has something to attach from the beginning.
    for (const char *serial : {"SOAK4", "SOAK5", "SOAK6"})
        m_slots.push_back({serial, false});
    // Any non-empty value switches the live trace on, even "0"; an unset or empty variable leaves
    // it off.
    m_traceToStderr = !qEnvironmentVariableIsEmpty("MX7730_SOAK_TRACE");
}

// Returns true once the wanted number of messages has been handled and false when the time runs
// out first, which is also reported as a failure. The time is looked at only between actions, so a
// long action can overrun the limit a little.
bool SoakSession::run(long long messages, double seconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    long long nextProgress = messages / 10;
    openCommunication();
    while (m_tally.measurementMessagesHandled() < messages) {
        if (elapsed.elapsed() > seconds * 1000.0) {
            report(QStringLiteral("time is up after %1 of %2 measurement messages")
                       .arg(m_tally.measurementMessagesHandled())
                       .arg(messages));
            return false;
        }
        // Progress is printed at each tenth of the target. Below 10 messages the step messages /
        // 10 is 0 and the threshold would never move, so every pass would print; hence the first
        // condition.
        if (messages >= 10 && m_tally.measurementMessagesHandled() >= nextProgress) {
            std::printf("[soak] %lld measurement messages handled, %.0f s\n", m_tally.measurementMessagesHandled(),
                        double(elapsed.elapsed()) / 1000.0);
            std::fflush(stdout);
            nextProgress += messages / 10;
        }

        // Without a run nothing arrives: starting one is then the likeliest thing to do.
        const double starting = m_run.active ? 4 : 40;
        // The weights are relative, not percentages. With a run active they add up to 83.3, so
        // waiting is picked in about 36 % of the passes; without one they add up to 91.3 and
        // starting has 40 of them, about 44 %.
        const double waiting = m_run.active ? 30 : 2;
        const std::vector<std::pair<double, void (SoakSession::*)()>> actions = {
            {starting, &SoakSession::startRun},
            {waiting, &SoakSession::waitForRun},
            {3, &SoakSession::stopRun},
            {4, &SoakSession::unplug},
            {4, &SoakSession::plug},
            {0.5, &SoakSession::changeListedStatus},
            {3, &SoakSession::activate},
            {1.5, &SoakSession::deactivate},
            {2, &SoakSession::updateList},
            {0.3, &SoakSession::openCommunication},
            {4, &SoakSession::toggleOptions},
            {1.5, &SoakSession::readSettings},
            {1.5, &SoakSession::writeSettings},
            {8, &SoakSession::editParameters},
            {3, &SoakSession::useDigitalWindow},
            {3, &SoakSession::useAnalogWindow},
            {10, &SoakSession::injectFault},
        };
        // Built in the order of the actions, because the index drawn from the weights is used
        // directly as the index of the action.
        std::vector<double> weights;
        for (const auto &action : actions)
            weights.push_back(action.first);
        const std::size_t pick = std::discrete_distribution<std::size_t>(weights.begin(), weights.end())(m_random);
        (this->*actions[pick].second)();
        ++m_figures.actions;

        // Comes before the invariants because it may itself click Stop, and a message box left
        // open by that click must be noticed too.
        noteRunProgress();
        checkInvariants();
        pump(m_texts.between(0, 2));
    }
    return true;
}

// Ends the session in a fixed order: faults are cleared first so that none hits the shutdown, then
// the other windows are hidden, a measurement is stopped and the main window is closed. Returns
// false if posted messages are still pending after 30 s.
bool SoakSession::finish()
{
    trace(QStringLiteral("finish"));
    mx7730sim::clearInjectedErrors();
    for (QDialog *window : {static_cast<QDialog *>(&m_editor), static_cast<QDialog *>(&m_digIO),
                            static_cast<QDialog *>(&m_anIO)})
        window->hide();
    if (m_form.btnStopMeasurement->isEnabled())
        m_form.btnStopMeasurement->click();
    m_form.close();
    // The library posts nothing after MXS_Done; what it posted before is still delivered.
    const bool drained = pumpUntil([this] { return m_tally.pending() == 0; }, 30000);
    if (!drained)
        report(QStringLiteral("%1 posted messages were never delivered").arg(m_tally.pending()));
    checkInvariants();
    return drained;
}

// Returns a copy, oldest line first, so the caller's list does not change with later trace()
// calls.
QStringList SoakSession::lastActions() const
{
    return QStringList(m_trace.begin(), m_trace.end());
}

// --- Helpers ---

void SoakSession::pump(int milliseconds)
{
    // Runs a nested event loop, so posted messages and timers are handled while the caller waits.
    // The timer has to be set before exec(), which returns only after quit().
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets events through in slices of 2 ms until the condition holds or the time is up. A condition
// that already holds costs no waiting, and the last evaluation decides the result, so one
// fulfilled during the final slice still counts as success.
template <class Done>
bool SoakSession::pumpUntil(Done done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        pump(2);
    return done();
}

// The action number rises only after an action has returned, so the lines written by one action,
// including those of the methods it calls, share the same number.
void SoakSession::trace(const QString &text)
{
    const QString line = QStringLiteral("#%1 [%2 msgs] %3")
                             .arg(m_figures.actions)
                             .arg(m_tally.measurementMessagesHandled())
                             .arg(text);
    if (m_traceToStderr) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        // Flushed line by line, so the last step is visible even if the process dies in the next
        // one.
        std::fflush(stderr);
    }
    m_trace.push_back(line);
    if (m_trace.size() > TraceLength)
        m_trace.pop_front();
}

// ADD_FAILURE marks the test as failed without leaving the function, so the session goes on after
// a report. Failures 1 to 20 carry the recent actions; from the 21st on only the failure text is
// written, which keeps a recurring fault from flooding the output.
void SoakSession::report(const QString &failure)
{
    ++m_reports;
    if (m_reports > MaximumReports) {
        ADD_FAILURE() << "(further failure) " << failure.toStdString();
        return;
    }
    ADD_FAILURE() << failure.toStdString() << "\nlast actions:\n  "
                  << lastActions().join(QStringLiteral("\n  ")).toStdString();
}

// Judges by the text the user sees. The prefix covers "Connected RS-232" as well, so a serial
// connection counts as open.
bool SoakSession::communicationOpen() const
{
    return m_form.StatusBar1Panel0->text().startsWith(QLatin1String("Connected"));
}

// Looks the serial number up in the first column of the device list and returns -1 if it is not
// there.
int SoakSession::rowOf(const std::string &serial) const
{
    // m_activeSerial is empty while no device is active; without this check it would match a row
    // whose first cell is blank.
    if (serial.empty())
        return -1;
    for (int row = 0; row < DeviceListRows; ++row) {
        if (m_form.sgShowList->item(row, 0)->text() == QString::fromStdString(serial))
            return row;
    }
    return -1;
}

// m_activeSerial alone is not enough, since it survives an unplug. The device must also be in the
// list, the session must hold a valid handle, and the row must show it as in use by this
// application; a forced or outdated status makes it unusable here.
bool SoakSession::activeDeviceUsable() const
{
    const int row = rowOf(m_activeSerial);
    return row >= 0 && m_form.session().device().ActiveHandle != InvalidDeviceHandle &&
           m_form.sgShowList->item(row, 1)->text() == QLatin1String("IN_USE_BY_APPLICATION");
}

// Callers do this before they ask whether a button is enabled, so that the answer concerns the
// active device and not a row selected earlier. Without a listed active device the selection stays
// as it is.
void SoakSession::selectActiveRow()
{
    const int row = rowOf(m_activeSerial);
    if (row >= 0 && m_form.sgShowList->currentRow() != row)
        m_form.sgShowList->setCurrentCell(row, 0);
}

// Decides from the messages posted since the start whether the run is over. If 1000 had been
// posted at the start and 30 are expected, the run ends at 1030. An endless run, marked by a
// negative count, is stopped once stopAfter messages have come. Posted messages count here, so
// some may still wait to be handled.
void SoakSession::noteRunProgress()
{
    if (!m_run.active)
        return;
    const long long posted = m_tally.measurementMessagesPosted() - m_run.postedAtStart;
    if (m_run.expected > 0 && posted >= m_run.expected) {
        m_run.active = false;
        trace(QStringLiteral("run ended after %1 messages").arg(posted));
    } else if (m_run.expected < 0 && posted >= m_run.stopAfter) {
        stopRun();
    }
}

// Holds between any two actions: the chart never has more points than one spectrum can supply, and
// each message box opened by an action has been closed again by the time the action returns.
void SoakSession::checkInvariants()
{
    if (m_form.Chart1->series()->count() > MaximumChartPoints)
        report(QStringLiteral("the chart holds %1 points").arg(m_form.Chart1->series()->count()));
    if (m_boxes.depth() != 0)
        report(QStringLiteral("a message box is still open between actions"));
}

// --- Device list and activation ---

void SoakSession::openCommunication()
{
    // Now and then the board answers on the other port, or on none.
    const int port = m_texts.between(0, 9);
    // The draw gives 0 to 6 for USB, 7 and 8 for serial and 9 for no port, so 70, 20 and 10 %. The
    // very first opening ignores it and uses USB, so that the session begins with a board that
    // answers.
    if (m_figures.actions > 0 && port >= 7) {
        mx7730sim::setPort(port == 9 ? mx7730sim::Port::None : mx7730sim::Port::Serial);
        trace(port == 9 ? QStringLiteral("board answers on no port") : QStringLiteral("board answers on serial"));
    } else {
        // Needed on each ordinary opening, because a port set by an earlier one stays in the
        // simulator until it is changed.
        mx7730sim::setPort(mx7730sim::Port::Usb);
    }
    trace(QStringLiteral("click btnCommunication"));
    m_form.btnCommunication->click();
    ++m_figures.communicationOpenings;
    // Failing communication ends every run and activation on the board.
    if (!communicationOpen() || m_form.StatusBar1Panel0->text() == QLatin1String("Connected RS-232")) {
        m_run.active = false;
    }
    trace(QStringLiteral("status: ") + m_form.StatusBar1Panel0->text());
}

void SoakSession::updateList()
{
    if (!m_form.btnUpdateList->isEnabled())
        return;
    trace(QStringLiteral("click btnUpdateList"));
    m_form.btnUpdateList->click();
    ++m_figures.listUpdates;
}

// Picks a random available device, selects its row and clicks Activate. Without communication the
// turn is spent on opening it, and the caller, which may be startRun() or editParameters(), does
// not continue either; a later action picks up from there.
void SoakSession::activate()
{
    if (!communicationOpen()) {
        openCommunication();
        return;
    }
    std::vector<int> available;
    for (int row = 0; row < DeviceListRows; ++row) {
        if (m_form.sgShowList->item(row, 1)->text() == QLatin1String("AVAILABLE"))
            available.push_back(row);
    }
    if (available.empty())
        return;
    // An endless run on the device being left behind would never be stopped again.
    if (m_run.active && m_run.expected < 0)
        stopRun();
    const int row = available[std::size_t(m_texts.between(0, int(available.size()) - 1))];
    const std::string serial = m_form.sgShowList->item(row, 0)->text().toStdString();
    // The row is selected before the button is checked, because the check is meant for the device
    // just picked.
    m_form.sgShowList->setCurrentCell(row, 0);
    if (!m_form.btnActivate->isEnabled())
        return;
    // Compared after the click: only a new and valid handle makes this device the active one. A
    // failed activation leaves m_activeSerial, and with it the methods that rely on it, with the
    // earlier device.
    const DeviceHandle before = m_form.session().device().ActiveHandle;
    trace(QStringLiteral("activate %1 (row %2)").arg(QString::fromStdString(serial)).arg(row));
    m_form.btnActivate->click();
    ++m_figures.activations;
    if (m_form.session().device().ActiveHandle != before && m_form.session().device().ActiveHandle != InvalidDeviceHandle)
        m_activeSerial = serial;
}

// Clearing m_activeSerial at the end makes activeDeviceUsable() false, so the next startRun()
// turns into an activation. A run recorded for another device is left alone.
void SoakSession::deactivate()
{
    selectActiveRow();
    if (!m_form.btnDeactivate->isEnabled())
        return;
    trace(QStringLiteral("click btnDeactivate (%1)").arg(QString::fromStdString(m_activeSerial)));
    m_form.btnDeactivate->click();
    ++m_figures.deactivations;
    // Deactivation ends the device's run without a message.
    if (m_run.serial == m_activeSerial)
        m_run.active = false;
    m_activeSerial.clear();
}

void SoakSession::unplug()
{
    // Pointers into m_slots, so they hold only as long as no slot is added; the constructor is the
    // only place here that adds any.
    std::vector<Slot *> attached;
    for (Slot &slot : m_slots) {
        if (slot.attached)
            attached.push_back(&slot);
    }
    if (attached.empty())
        return;
    // A random choice first, replaced by the active device in 60 % of the cases if that one is
    // attached. With three attached devices the active one is therefore hit with a probability of
    // 0.6 + 0.4 / 3, about 73 %.
    Slot *slot = attached[std::size_t(m_texts.between(0, int(attached.size()) - 1))];
    // Most unplugs hit the device in use, often while it measures.
    if (m_texts.chance(0.6)) {
        for (Slot *candidate : attached) {
            if (candidate->serial == m_activeSerial)
                slot = candidate;
        }
    }
    unplugDevice(slot->serial);
    // The removal is handled now, or later inside whatever comes next.
    if (m_texts.chance(0.5))
        pump(m_texts.between(0, 5));
}

// Shared by unplug() and stopRun(). The trace line is written first, while m_run still tells
// whether the device was measuring.
void SoakSession::unplugDevice(const std::string &serial)
{
    trace(QStringLiteral("unplug %1%2").arg(QString::fromStdString(serial),
                                            m_run.active && serial == m_run.serial ? QStringLiteral(" during a run")
                                                                                   : QString()));
    // The slot is marked detached only after the simulator has agreed; otherwise m_slots would no
    // longer match the simulated board and later plugs would be refused.
    if (!mx7730sim::detachDevice(serial)) {
        report(QStringLiteral("the simulator refused to unplug %1").arg(QString::fromStdString(serial)));
        return;
    }
    for (Slot &slot : m_slots) {
        if (slot.serial == serial)
            slot.attached = false;
    }
    ++m_figures.unplugs;
    // m_activeSerial is kept on purpose of the checks that follow: activeDeviceUsable() finds out
    // from the list and the handle that the device is gone.
    if (serial == m_activeSerial)
        ++m_figures.unplugsOfActiveDevice;
    if (m_run.active && serial == m_run.serial) {
        ++m_figures.unplugsDuringRun;
        m_run.active = false;   // it ends with one failure message
    }
}

// Attaches a detached device again, with a newly drawn detector code and pixel count. The same
// serial number can thus come back with another spectrum length, and nothing may rely on the
// values it had before.
void SoakSession::plug()
{
    std::vector<Slot *> detached;
    for (Slot &slot : m_slots) {
        if (!slot.attached)
            detached.push_back(&slot);
    }
    if (detached.empty())
        return;
    Slot *slot = detached[std::size_t(m_texts.between(0, int(detached.size()) - 1))];
    const auto code = uint8_t(m_texts.between(1, 18));
    const uint16_t pixels = PixelCounts[std::size_t(m_texts.between(0, int(PixelCounts.size()) - 1))];
    trace(QStringLiteral("plug %1 (detector %2, %3 pixels)").arg(QString::fromStdString(slot->serial)).arg(code).arg(pixels));
    if (!mx7730sim::attachDevice(slot->serial, code, pixels)) {
        report(QStringLiteral("the simulator refused to plug %1").arg(QString::fromStdString(slot->serial)));
        return;
    }
    slot->attached = true;
    ++m_figures.plugs;
    if (m_texts.chance(0.5))
        pump(m_texts.between(0, 5));
}

// Makes the simulator list an attached device as taken, released or with a forced status. If the
// slot drawn is detached, the turn passes without effect.
void SoakSession::changeListedStatus()
{
    const Slot &slot = m_slots[std::size_t(m_texts.between(0, int(m_slots.size()) - 1))];
    if (!slot.attached)
        return;
    if (m_texts.chance(0.5)) {
        const bool inUse = m_texts.chance(0.5);
        trace(QStringLiteral("%1 %2 by another application").arg(QString::fromStdString(slot.serial),
                                                                 inUse ? QStringLiteral("taken") : QStringLiteral("released")));
        mx7730sim::setInUseByOther(slot.serial, inUse);
    } else {
        // The repeated -1 gives that value 3 of 7 draws, the others one each.
        static constexpr std::array<int, 7> statuses = {-1, -1, -1, 0, 2, 7, 255};
        const int status = statuses[std::size_t(m_texts.between(0, int(statuses.size()) - 1))];
        trace(QStringLiteral("%1 listed with status %2").arg(QString::fromStdString(slot.serial)).arg(status));
        mx7730sim::forceListedStatus(slot.serial, status);
    }
    // The change above reaches only the simulator; refreshing the list is what brings it into the
    // window.
    updateList();
}

// --- Measurement ---

void SoakSession::randomizeSettings(bool everyField)
{
    // Without a device the pixel count may be 0. Raising it to 1 keeps the ranges below valid,
    // because pixels - 1 is then 0 and not -1.
    const int pixels = std::max<int>(m_form.session().device().PixelCount, 1);
    RandomTexts &t = m_texts;
    // With everyField each field is set, otherwise each with a chance of 30 % on its own. A new
    // stop pixel can then meet an old start pixel above it, which is a wanted combination. The
    // text is drawn before this decides, so a skipped field uses up random numbers too.
    const auto maybe = [&](QLineEdit *field, const QString &text) {
        if (everyField || t.chance(0.3))
            field->setText(text);
    };
    // For 1024 pixels the start lies in 0 to 512 and the stop between the start and 1023, so the
    // pair is valid when both are set. In 3 % of the cases the stop is 1034, beyond the detector.
    const int start = t.between(0, pixels / 2);
    maybe(m_form.edtStartPixel, QString::number(start));
    maybe(m_form.edtStopPixel, QString::number(t.chance(0.97) ? t.between(start, pixels - 1) : pixels + 10));
    // Mostly short integrations; now and then the shortest a detector takes, or a long one.
    const int pick = t.between(0, 99);
    maybe(m_form.edtIntegrationTime, pick < 88   ? t.decimal(3.0, 20.0, 2)
                                     : pick < 98 ? t.decimal(0.01, 1.0, 2)
                                                 : t.decimal(20.0, 100.0, 2));
    maybe(m_form.edtIntegrationDelay, t.integer(0, 2000));
    maybe(m_form.edtNrOfAverages, t.integer(1, t.chance(0.97) ? 3 : 70000));
    maybe(m_form.edtSaturationLevel, t.integer(0, 1));
    maybe(m_form.edtDarkHist, t.integer(0, t.chance(0.97) ? 100 : 255));
    maybe(m_form.edtSmoothModel, t.integer(0, 3));
    maybe(m_form.edtSmoothPix, t.integer(0, 6));
    maybe(m_form.edtFlashesPerScan, t.integer(0, 10));
    maybe(m_form.edtLaserDelay, t.integer(0, 1000));
    maybe(m_form.edtLaserWidth, t.integer(0, 1000));
    maybe(m_form.edtLaserWavelength, t.decimal(200.0, 1100.0, 3));
    for (QCheckBox *box : {m_form.chkTrigModeHw, m_form.chkTrigModeSw, m_form.chkTrigSourceExtHw,
                           m_form.chkTrigSourceSync, m_form.chkTrigTypeEdge, m_form.chkTrigTypeLevel,
                           m_form.chkEnableDarkCorrection}) {
        // click() and not setChecked(), because only a click emits the clicked signal that a
        // user's action would.
        if (t.chance(0.05))
            box->click();
    }
    // Hardware triggering waits for the slow trigger source; keep it the exception.
    if (m_form.chkTrigModeHw->isChecked() && (everyField || t.chance(0.7)))
        m_form.chkTrigModeSw->click();
}

// Puts a number no field can hold, garbage or nothing into one of the measurement fields, so that
// the next start or write has to cope with it.
void SoakSession::spoilSetting()
{
    QLineEdit *const fields[] = {m_form.edtStartPixel, m_form.edtStopPixel, m_form.edtIntegrationTime,
                                 m_form.edtIntegrationDelay, m_form.edtNrOfAverages, m_form.edtSaturationLevel,
                                 m_form.edtDarkHist, m_form.edtSmoothModel, m_form.edtSmoothPix,
                                 m_form.edtFlashesPerScan, m_form.edtLaserDelay, m_form.edtLaserWidth,
                                 m_form.edtLaserWavelength};
    QLineEdit *field = fields[m_texts.between(0, int(std::size(fields)) - 1)];
    const int pick = m_texts.between(0, 2);
    field->setText(pick == 0 ? m_texts.huge() : pick == 1 ? m_texts.garbage() : QString());
    // Traces what the field holds afterwards, which can differ from the text given if the field
    // restricts its input.
    trace(QStringLiteral("%1 = \"%2\"").arg(field->objectName(), field->text()));
}

// Either starts a run or takes one step towards being able to: an unusable device leads to
// activate(), a disabled Start button to stopRun(), and the turn ends there. On success m_run
// describes the new run, which noteRunProgress(), waitForRun() and stopRun() then follow.
void SoakSession::startRun()
{
    if (!activeDeviceUsable()) {
        activate();
        return;
    }
    selectActiveRow();
    if (!m_form.btnStartMeasurement->isEnabled()) {
        // A run that ended with failures, or a refused start, leaves Start disabled.
        stopRun();
        return;
    }
    // After a refused start the operator puts the fields right; now and then one goes wrong.
    if (m_lastStartRefused || m_texts.chance(0.7))
        randomizeSettings(m_lastStartRefused);
    // Comes after the fields have been put right, otherwise the repair would often overwrite the
    // spoilt one.
    if (m_texts.chance(0.08))
        spoilSetting();

    RandomTexts &t = m_texts;
    // 0 to 4 give a counted run, 5 to 7 an endless one with -1 scans, 8 and 9 one that uses the
    // RAM: 50, 30 and 20 %.
    const int kind = t.between(0, 9);
    QString scans;
    QString ram = QStringLiteral("0");
    if (kind < 5) {
        scans = t.chance(0.9) ? t.integer(1, 30) : t.integer(31, 200);
    } else if (kind < 8) {
        scans = QStringLiteral("-1");
    } else {
        ram = t.chance(0.9) ? t.integer(1, 30) : t.integerField(1, 2000);
        scans = t.chance(0.7) ? QStringLiteral("1") : t.integer(2, 5);
    }
    if (t.chance(0.1)) {
        // Replaces the count chosen above with values at and beyond the limits of 16 bits, zero,
        // an unusual negative number and texts that are no integer. The branch after it is reached
        // in 90 % of the starts and taken in 3 % of those, so in 2.7 % overall.
        static const std::array<const char *, 8> odd = {"0", "-2", "65535", "32768", "70000", "", "x", "1.5"};
        scans = QString::fromLatin1(odd[std::size_t(t.between(0, int(odd.size()) - 1))]);
    } else if (t.chance(0.03)) {
        scans = t.chance(0.5) ? t.huge() : t.garbage();
    }
    m_form.edtNrOfScans->setText(scans);
    m_form.edtRamSpectra->setText(ram);
    if (t.chance(0.15)) {
        m_form.chkDisableGraph->click();
        ++m_figures.graphToggles;
    }

    trace(QStringLiteral("start: scans \"%1\", RAM \"%2\", integration \"%3\", averages \"%4\", graph %5")
              .arg(scans, ram, m_form.edtIntegrationTime->text(), m_form.edtNrOfAverages->text(),
                   m_form.chkDisableGraph->isChecked() ? QStringLiteral("off") : QStringLiteral("on")));
    // Read before the click, because the first messages can be posted while the click is still
    // being handled; read later, they would be missing from the run's count.
    const long long posted = m_tally.measurementMessagesPosted();
    // Only a start that reaches MXS_Measure, and succeeds, shows "pending", as the last thing it
    // does; the panel is blanked first so an earlier start's text cannot pass for it.
    m_form.StatusBar1Panel1->clear();
    m_form.btnStartMeasurement->click();
    if (m_form.StatusBar1Panel1->text() != QLatin1String("Meas.Status: pending")) {
        ++m_figures.startsRefused;
        // Makes the next start rewrite every setting, so a spoilt field cannot block the session
        // for long.
        m_lastStartRefused = true;
        trace(QStringLiteral("no run: ") + m_form.StatusBar1Panel1->text());
        return;
    }
    m_lastStartRefused = false;
    // What MXS_Measure was given: the field as the RAM rule may have left it, converted as the
    // window converts it. One message per measurement, also when it fills the RAM.
    int expected = -1;
    try {
        // Read from the field again and not from the local text, as the click may have changed it.
        // If the conversion throws, expected stays -1 and the run is treated as endless, so it
        // still gets stopped.
        expected = scanCountFromText(m_form.edtNrOfScans->text());
    } catch (const ConversionError &) {
        report(QStringLiteral("a run started with \"%1\" scans").arg(m_form.edtNrOfScans->text()));
    }
    // Zero and negative counts are stored as -1, the mark for endless. The limit of 5 to 150
    // messages is drawn for each run but matters only for an endless one.
    m_run = Run{true, expected > 0 ? expected : -1, posted, t.between(5, 150), m_activeSerial};
    ++m_figures.runsStarted;
    if (ram != QLatin1String("0"))
        ++m_figures.ramRuns;
    else if (m_run.expected > 0)
        ++m_figures.countedRuns;
    else
        ++m_figures.endlessRuns;
}

// Gives the run time to deliver. Without a run it just lets events through; an endless run gets 5
// to 60 ms and is stopped later by noteRunProgress().
void SoakSession::waitForRun()
{
    if (!m_run.active) {
        pump(m_texts.between(0, 10));
        return;
    }
    if (m_run.expected < 0) {
        pump(m_texts.between(5, 60));
        return;
    }
    // A counted run: until its last message has been handled, within a deadline that also
    // covers long integrations; then it is stopped.
    const long long end = m_run.postedAtStart + m_run.expected;
    // Posted is not enough here: pending must be 0 too, so that the window has handled the last
    // message. A run that fails early never reaches its count; the 500 ms then end the wait and
    // stopRun() cleans up.
    const bool ended = pumpUntil(
        [&] { return m_tally.measurementMessagesPosted() >= end && m_tally.pending() == 0; }, 500);
    if (!ended) {
        trace(QStringLiteral("run still going after 0.5 s"));
        stopRun();
    }
}

// Clicks Stop for the active device. activate(), startRun(), waitForRun() and noteRunProgress()
// call it as well, so it has to cope with there being no run.
void SoakSession::stopRun()
{
    selectActiveRow();
    if (!m_form.btnStopMeasurement->isEnabled()) {
        // The device's row may list it as another's (a forced status): an endless run that
        // Stop cannot reach ends the way an operator would end it then, at the cable.
        if (m_run.active && m_run.expected < 0 && m_run.serial == m_activeSerial)
            unplugDevice(m_run.serial);
        return;
    }
    trace(QStringLiteral("click btnStopMeasurement"));
    m_form.btnStopMeasurement->click();
    ++m_figures.stops;
    // The click concerns the active device. A counted run on a device that was left behind stays
    // recorded and ends by its own message count.
    if (m_run.serial == m_activeSerial)
        m_run.active = false;
}

void SoakSession::toggleOptions()
{
    // 0, 1 and 4 have cases of their own; 2 and 3 fall to the default, so a trigger or dark
    // correction box is clicked in two of five turns.
    switch (m_texts.between(0, 4)) {
    case 4: {
        // Typed while a run goes on: every spectrum then reads it, and a bad text shows a box
        // from inside the message handler.
        const QString text = m_texts.chance(0.5) ? m_texts.anyField() : m_texts.integer(-1, 50);
        trace(QStringLiteral("edtNrOfScans = \"%1\"").arg(text));
        m_form.edtNrOfScans->setText(text);
        break;
    }
    case 0:
        trace(QStringLiteral("click chkDisableGraph"));
        m_form.chkDisableGraph->click();
        ++m_figures.graphToggles;
        break;
    case 1:
        // isVisibleTo() tells whether the box would show within the form, even when the form
        // itself is not on the screen; isVisible() would then be false regardless of the option.
        if (m_form.chkPreScan->isVisibleTo(&m_form)) {
            trace(QStringLiteral("click chkPreScan"));
            m_form.chkPreScan->click();
        }
        break;
    default: {
        QCheckBox *const boxes[] = {m_form.chkTrigModeHw, m_form.chkTrigModeSw, m_form.chkTrigSourceExtHw,
                                    m_form.chkTrigSourceSync, m_form.chkTrigTypeEdge, m_form.chkTrigTypeLevel,
                                    m_form.chkEnableDarkCorrection};
        QCheckBox *box = boxes[m_texts.between(0, 6)];
        trace(QStringLiteral("click ") + box->objectName());
        box->click();
        break;
    }
    }
}

// --- The stand-alone settings in the record ---

void SoakSession::readSettings()
{
    selectActiveRow();
    if (!m_form.btnReadMeasFromEEProm->isEnabled())
        return;
    trace(QStringLiteral("click btnReadMeasFromEEProm"));
    m_form.btnReadMeasFromEEProm->click();
    ++m_figures.settingsReads;
}

void SoakSession::writeSettings()
{
    selectActiveRow();
    if (!m_form.btnWriteMeasToEEProm->isEnabled())
        return;
    if (m_texts.chance(0.5))
        randomizeSettings(false);
    if (m_texts.chance(0.1))
        spoilSetting();
    if (m_texts.chance(0.2))
        m_form.edtNrOfScans->setText(m_texts.anyField());
    if (m_texts.chance(0.2))
        m_form.edtRamSpectra->setText(m_texts.integerField(0, 100));

    // Pending faults would hit the reads that check the write; faults for the write come after.
    mx7730sim::clearInjectedErrors();
    // Taken once and used for both reads, so that before and after come from the same handle
    // whatever the click does to the session.
    const DeviceHandle handle = m_form.session().device().ActiveHandle;
    ParameterRecord before;
    const bool readBefore = before.read(handle).ok;
    if (m_texts.chance(0.2)) {
        const char *operation = m_texts.chance(0.5) ? "MXS_GetParameter" : "MXS_SetParameter";
        // Armed for a single call and only after the first read, so it meets the write and not the
        // check.
        mx7730sim::injectError(operation, -m_texts.between(1, 20), 1);
        ++m_figures.faults[operation];
    }
    trace(QStringLiteral("click btnWriteMeasToEEProm"));
    m_form.btnWriteMeasToEEProm->click();
    // A fault that the click did not use up would otherwise make the second read fail and the
    // comparison would be skipped.
    mx7730sim::clearInjectedErrors();
    ParameterRecord after;
    if (!readBefore || !after.read(handle).ok)
        return;
    // Only the stand-alone measurement settings and their count belong to this button.
    const std::size_t first = offsetof(DeviceParameters, StandAlone.Meas);
    const std::size_t end = offsetof(DeviceParameters, StandAlone.NrOfMeasurements) + sizeof(int16_t);
    ++m_figures.settingsWritesChecked;
    // Checked before the bytes are compared, since the loop uses one index for both records.
    if (after.size() != before.size()) {
        report(QStringLiteral("writing the settings changed the record's length"));
        return;
    }
    // Bytes inside [first, end) may change; any other difference is an error. Only the first one
    // is reported, as one misplaced write usually alters several neighbouring bytes.
    for (std::size_t i = 0; i < before.size(); ++i) {
        if ((i < first || i >= end) && before.bytes()[i] != after.bytes()[i]) {
            report(QStringLiteral("writing the settings changed byte %1 (%2)").arg(i).arg(m_editorProbe.whatIsAt(i)));
            return;
        }
    }
}

// --- The parameter editor ---

void SoakSession::editParameters()
{
    // Mostly on a device that answers; now and then on one that is gone or was never there.
    if (!activeDeviceUsable() && m_texts.chance(0.9)) {
        // Spends the turn on getting a device. In the remaining tenth of the cases the editor is
        // used without one; if the record cannot be read then, the save is counted as unchecked.
        activate();
        return;
    }
    // After a failed save the operator mostly starts over from what the board holds.
    if (!m_editor.isVisible() || m_texts.chance(m_lastSaveFailed ? 0.5 : 0.1)) {
        if (m_editor.isVisible()) {
            // An editor that is already open is cancelled first, so that the showing below is a
            // real one and reads the record anew.
            trace(QStringLiteral("editor: Cancel"));
            child<QPushButton>(&m_editor, "btnCancel")->click();
        }
        if (m_texts.chance(0.1)) {
            mx7730sim::injectError("MXS_GetParameter", -m_texts.between(1, 20), 1);
            ++m_figures.faults["MXS_GetParameter"];
        }
        // Marks the position in the list of boxes, so that only texts shown from here on are
        // examined and an older read error is not taken for this one.
        const long long shownBefore = m_boxes.shown();
        trace(QStringLiteral("editor: show"));
        m_editor.show();   // its showing reads the record and fills the controls
        ++m_figures.editorShowings;
        const QStringList texts = m_boxes.textsSince(shownBefore);
        const bool readFailed = std::any_of(texts.begin(), texts.end(), [](const QString &text) {
            return text.startsWith(QLatin1String("Error in MXS_GetParameter"));
        });
        if (!readFailed)
            m_editorProbe.takeBaseline();
        else
            trace(QStringLiteral("editor: showing failed: ") + joined(texts));
    }

    // None is possible too; Save is then clicked on unedited controls.
    const int edits = m_texts.between(0, 5);
    for (int i = 0; i < edits; ++i)
        trace(QStringLiteral("editor: ") + m_editorProbe.randomEdit(m_texts));

    // Faults left by injectFault() or by the showing would disturb the first read. After this the
    // save can meet only the fault armed below.
    mx7730sim::clearInjectedErrors();
    const DeviceHandle handle = m_form.session().device().ActiveHandle;
    ParameterRecord before;
    const bool readBefore = before.read(handle).ok;
    // Asked after the edits and before the click, so the permission is settled before the result
    // of the save is known.
    const std::vector<bool> mayChange = m_editorProbe.bytesSaveMayChange(before.size());
    if (m_texts.chance(0.15)) {
        const char *operation = m_texts.chance(0.5) ? "MXS_GetParameter" : "MXS_SetParameter";
        const int32_t code = m_texts.chance(0.8) ? -m_texts.between(1, 20) : int32_t(m_random());
        mx7730sim::injectError(operation, code, 1);
        ++m_figures.faults[operation];
        trace(QStringLiteral("fault %1 code %2 before the save").arg(QLatin1String(operation)).arg(code));
    }

    const long long shownBefore = m_boxes.shown();
    // The dialog keeps its result between uses; without the reset, Accepted from an earlier save
    // could pass for the success of this one.
    m_editor.setResult(QDialog::Rejected);
    trace(QStringLiteral("editor: click btnSaveToEEProm"));
    child<QPushButton>(&m_editor, "btnSaveToEEProm")->click();
    const bool saved = m_editor.result() == QDialog::Accepted;
    m_lastSaveFailed = !saved;
    // A successful save must close the editor and a failed one must leave it open. Equal values
    // mean the opposite: both true is saved but still open, both false is failed but closed.
    if (saved == m_editor.isVisible())
        report(QStringLiteral("the editor %1 after a save that %2")
                   .arg(m_editor.isVisible() ? QStringLiteral("stayed open") : QStringLiteral("closed"),
                        saved ? QStringLiteral("succeeded") : QStringLiteral("failed")));
    trace(saved ? QStringLiteral("editor: saved")
                : QStringLiteral("editor: not saved: ") + joined(m_boxes.textsSince(shownBefore)));

    // Removes a fault the save did not use, before the record is read back for the comparison.
    mx7730sim::clearInjectedErrors();
    ParameterRecord after;
    if (!readBefore || !after.read(handle).ok) {
        // Without both readings nothing can be compared, so the save counts as neither succeeded
        // nor failed in the figures.
        ++m_figures.savesUnchecked;
        return;
    }
    if (after.size() != before.size()) {
        report(QStringLiteral("a save changed the record's length from %1 to %2").arg(before.size()).arg(after.size()));
        return;
    }
    QStringList changed;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A difference is accepted only after a successful save and only in a byte the edits allow
        // to change. After a failed save every difference is reported, so a half-written record is
        // noticed.
        if (before.bytes()[i] == after.bytes()[i] || (saved && mayChange[i]))
            continue;
        const QString what = m_editorProbe.whatIsAt(i);
        // Neighbouring bytes with the same description make one entry: if bytes 40 to 43 belong to
        // one value, only byte 40 is listed.
        if (changed.isEmpty() || !changed.last().endsWith(QLatin1Char('(') + what + QLatin1Char(')')))
            changed << QStringLiteral("byte %1 (%2)").arg(i).arg(what);
    }
    if (!changed.isEmpty()) {
        report(QStringLiteral("a %1 save changed what it must not: %2")
                   .arg(saved ? QStringLiteral("successful") : QStringLiteral("failed"), changed.join(QStringLiteral(", "))));
    }
    if (saved)
        ++m_figures.savesSucceeded;
    else
        ++m_figures.savesFailed;
}

// --- Input/output windows ---

void SoakSession::useDigitalWindow()
{
    // The window is shown in only half of the cases; its controls are found and clicked while it
    // is hidden as well.
    if (!m_digIO.isVisible() && m_texts.chance(0.5))
        m_digIO.show();
    // The port numbers that occur in the names of the duty fields and PWM boxes; there is none for
    // 4, and child() would throw for it.
    static const std::array<int, 6> pwmPorts = {1, 2, 3, 5, 6, 7};
    const int steps = m_texts.between(1, 4);
    for (int i = 0; i < steps; ++i) {
        // Of ten values, 0 and 1 set a duty, 2 a frequency, 3 to 5 click a digital output, 6 and 7
        // a PWM box, and 8 and 9 read the inputs.
        const int pick = m_texts.between(0, 9);
        if (pick < 2) {
            const QString name = QStringLiteral("edtDuty%1").arg(pwmPorts[std::size_t(m_texts.between(0, 5))]);
            const QString text = m_texts.integerField(0, m_texts.chance(0.9) ? 100 : 300);
            // The temporary byte array lives until the end of the statement, long enough for
            // child(); its pointer must not be kept beyond that.
            child<QLineEdit>(&m_digIO, name.toLatin1().constData())->setText(text);
            trace(QStringLiteral("digital: %1 = \"%2\"").arg(name, text));
        } else if (pick < 3) {
            const char *name = m_texts.chance(0.5) ? "edtFreq123" : "edtFreq567";
            const QString text = m_texts.integerField(0, m_texts.chance(0.9) ? 300000 : 500000);
            child<QLineEdit>(&m_digIO, name)->setText(text);
            trace(QStringLiteral("digital: %1 = \"%2\"").arg(QLatin1String(name), text));
        } else if (pick < 6) {
            const QString name = QStringLiteral("chkDO%1").arg(m_texts.between(1, 10));
            trace(QStringLiteral("digital: click ") + name);
            child<QCheckBox>(&m_digIO, name.toLatin1().constData())->click();
            ++m_figures.digitalClicks;
        } else if (pick < 8) {
            const QString name = QStringLiteral("chkPWM%1").arg(pwmPorts[std::size_t(m_texts.between(0, 5))]);
            trace(QStringLiteral("digital: click ") + name);
            child<QCheckBox>(&m_digIO, name.toLatin1().constData())->click();
            ++m_figures.digitalClicks;
        } else {
            trace(QStringLiteral("digital: click btnGetDigIn"));
            child<QPushButton>(&m_digIO, "btnGetDigIn")->click();
            ++m_figures.digitalClicks;
        }
    }
    if (m_texts.chance(0.2))
        m_digIO.hide();
}

void SoakSession::useAnalogWindow()
{
    if (!m_anIO.isVisible() && m_texts.chance(0.5))
        m_anIO.show();
    // Each field is rewritten with a chance of one half. One that is skipped keeps its earlier
    // text, so the click below can meet a mix of old and new values.
    for (const char *name : {"edtAO1", "edtAO2"}) {
        if (m_texts.chance(0.5)) {
            const QString text = m_texts.chance(0.9) ? m_texts.decimalField(-0.5, 5.5, 3) : m_texts.anyField();
            child<QLineEdit>(&m_anIO, name)->setText(text);
            trace(QStringLiteral("analog: %1 = \"%2\"").arg(QLatin1String(name), text));
        }
    }
    static const std::array<const char *, 3> buttons = {"btnSetAnalogOut", "btnGetAnalogIn", "btnGetOnboardAI"};
    const char *button = buttons[std::size_t(m_texts.between(0, 2))];
    trace(QStringLiteral("analog: click ") + QLatin1String(button));
    child<QPushButton>(&m_anIO, button)->click();
    ++m_figures.analogClicks;
    if (m_texts.chance(0.2))
        m_anIO.hide();
}

// --- Faults ---

void SoakSession::injectFault()
{
    // Only arms the fault. It strikes in whichever later action calls the operation, unless
    // writeSettings(), editParameters() or finish() clears it first.
    const char *operation = FaultOperations[std::size_t(m_texts.between(0, int(FaultOperations.size()) - 1))];
    // Compared as a std::string, because == on two character pointers would compare addresses.
    const bool spectrum = std::string(operation) == "Measurement";
    int32_t code = 0;
    // 0 to 13 give a code from -1 to -20, so 70 %. The rest is split evenly between larger
    // negative codes and arbitrary ones, except for a spectrum, which gets a negative code in each
    // case.
    const int pick = m_texts.between(0, 19);
    if (pick < 14)
        code = -m_texts.between(1, 20);          // the library's own codes
    else if (pick < 17 || spectrum)
        code = -m_texts.between(21, 1 << 30);    // codes it does not have yet; a spectrum's are negative
    else
        code = int32_t(uint32_t(m_random()));   // anything, also positive
    const int calls = m_texts.between(1, 3);
    trace(QStringLiteral("fault %1 code %2 for %3 calls").arg(QLatin1String(operation)).arg(code).arg(calls));
    mx7730sim::injectError(operation, code, calls);
    ++m_figures.faults[operation];
}
