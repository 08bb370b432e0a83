// The live spectrum beyond its counts: the mode it is shown in, the dark and reference spectra
// and their taking, held traces, and the peak list.
#include "main_window.h"

#include "chart_widget.h"
#include "event_guard.h"
#include "files/file_target.h"
#include "files/whole_file.h"
#include "file_dialog.h"
#include "acceptance/acceptance_runner.h"
#include "live_spectrum_tools.h"
#include "message_box.h"
#include "peak_list_window.h"
#include "question_box.h"
#include "session/io_names.h"
#include "session/system_clock.h"
#include "shutter_output_setting.h"
#include "spectrum/stored_spectrum_check.h"
#include "text/text_conversion.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lines labelled on the chart at most, the highest ones.
constexpr std::size_t MostPeakLabels = 20;

// The chart's left axis in Counts, as it starts.
constexpr double CountsMinimum = -100.0;
constexpr double CountsMaximum = 16500.0;

// Takes its argument by value, so the caller's string stays as it was. The empty check comes first
// because an empty string has no character 0 to write to. For example, "dark" becomes "Dark".
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

// Creates m_tools and the widgets but connects nothing; connectSpectrumTools does that and has to
// run afterwards, since it uses both. The other spectrum methods here use m_tools without a check,
// so this must have run before any of them.
void MainWindow::buildSpectrumTools(QHBoxLayout *besideSwitch)
{
    m_tools = std::make_unique<LiveSpectrumTools>(m_session);

    auto *modeLabel = new QLabel(QStringLiteral("Show"), centralWidget());
    cbSpectrumMode = new QComboBox(centralWidget());
    cbSpectrumMode->setObjectName(QStringLiteral("cbSpectrumMode"));
    // The items stand in the order of SpectrumModes, so an item's index is also the index into
    // that array. cbSpectrumModeChange and the mode entries of the chart's menu both depend on
    // this.
    for (SpectrumMode mode : SpectrumModes)
        cbSpectrumMode->addItem(spectrumModeText(mode));
    // No taller than the switch beside it, so that the chart keeps its height.
    cbSpectrumMode->setMaximumHeight(chkDisableGraph->sizeHint().height() + 2);
    modeLabel->setBuddy(cbSpectrumMode);
    besideSwitch->addWidget(modeLabel);
    besideSwitch->addWidget(cbSpectrumMode);

    // The number of spectra a dark or reference averages, and the two buttons that take them.
    auto *spectraRow = new QHBoxLayout;
    spectraRow->setSpacing(3);
    auto *spectraLabel = new QLabel(QStringLiteral("Spectra to average"), gbTools);
    spnTakeSpectra = new QSpinBox(gbTools);
    spnTakeSpectra->setObjectName(QStringLiteral("spnTakeSpectra"));
    // The lower bound of 1 keeps takeStoredSpectrum from asking for an average over no spectra.
    spnTakeSpectra->setRange(1, 10000);
    spnTakeSpectra->setValue(10);
    spectraLabel->setBuddy(spnTakeSpectra);
    spectraRow->addWidget(spectraLabel);
    spectraRow->addWidget(spnTakeSpectra);
    toolButtons->addLayout(spectraRow);
    btnTakeDark = addToolButton("btnTakeDark", QStringLiteral("Take dark"), true);
    btnTakeReference = addToolButton("btnTakeReference", QStringLiteral("Take reference"), true);
    btnPeakList = addToolButton("btnPeakList", QStringLiteral("Peak list..."), true);

    // Tab goes along the row below the chart, the mode last; the tools follow Stop.
    QWidget::setTabOrder(chkRecordRun, cbSpectrumMode);
    // Named for assistive technology as its label names the box.
    if (auto *edit = spnTakeSpectra->findChild<QLineEdit *>())
        edit->setAccessibleName(spectraLabel->text());

    StatusBar1Panel4 = new QLabel(StatusBar1);
    StatusBar1Panel4->setObjectName(QStringLiteral("StatusBar1Panel4"));
    // As wide as its text where the bar has room, a larger window giving its room to the chart
    // alone; a text longer than the room left is cut at the panel's end (no minimum of the
    // text's width), never widens the window, and its tool tip holds the whole of it.
    StatusBar1Panel4->setMinimumWidth(1);
    StatusBar1->addWidget(StatusBar1Panel4);
}

// Runs after buildSpectrumTools has filled the mode box. Adding the first item moves the box's
// index from -1 to 0 and emits currentIndexChanged; with the connection made only here, that does
// not set off a mode change during construction.
void MainWindow::connectSpectrumTools()
{
    m_toolsListen = m_session.listen(*m_tools);
    connect(cbSpectrumMode, &QComboBox::currentIndexChanged, this, guarded([this] { cbSpectrumModeChange(); }));
    connect(btnTakeDark, &QPushButton::clicked, this, guarded([this] { takeStoredSpectrum(StoredKind::Dark); }));
    connect(btnTakeReference, &QPushButton::clicked, this,
            guarded([this] { takeStoredSpectrum(StoredKind::Reference); }));
    connect(btnPeakList, &QPushButton::clicked, this, guarded([this] { btnPeakListClick(); }));
    // The chart's menu offers the same actions as the box and buttons and ends in the same
    // methods, so a change to one of those methods reaches both ways in.
    Chart1->setMenuExtension([this](QMenu &menu) { extendChartMenu(menu); });
}

// The one place where a new mode takes effect: the box leads here directly, and the chart's menu
// does so by setting the box's index. Picking the mode already current emits no signal and so
// changes nothing, which also leaves a value axis fixed from the menu as it is.
void MainWindow::cbSpectrumModeChange()
{
    const int index = cbSpectrumMode->currentIndex();
    // A combo box with no current item reports -1, which must not reach the array.
    if (index < 0 || index >= int(std::size(SpectrumModes)))
        return;
    const SpectrumMode mode = SpectrumModes[index];
    // Set before presentAgain below, which takes no mode and works with the one held by the tools.
    m_tools->setMode(mode);
    // Counts keep their fixed range; the others follow their values. Every mode names its axes.
    const bool counts = mode == SpectrumMode::Counts;
    const ModeDescription description = describeMode(mode);
    Chart1->setValueAxis(description.text, description.unit, true);
    if (counts)
        Chart1->setLeftAxisRange(CountsMinimum, CountsMaximum);
    else
        Chart1->setLeftAxisAutomatic();
    // Read, changed in two fields and written back, so that whatever else the chart's spectrum
    // info holds survives a change of mode.
    SpectrumInfo info = Chart1->spectrumInfo();
    info.mode = description.csvMode;
    info.valueColumn = description.valueColumn;
    Chart1->setSpectrumInfo(info);
    // The spectrum already shown is presented in the new mode at once, so the change is visible
    // without a run delivering another one.
    Chart1->series()->setView(m_tools->presentAgain());
    showSpectrumToolsState();
}

// The way of a new spectrum to the chart: the tools turn the raw values into those of the mode,
// using the settings that belong to the spectrum shown, and the chart gets the result. The state
// is refreshed afterwards because the peak search reads the spectrum just presented.
void MainWindow::showSpectrum(const SeriesView &raw)
{
    Chart1->series()->setView(m_tools->present(raw, m_session.shownSpectrumSettings()));
    showSpectrumToolsState();
}

// What the mode, the stored spectra and the peak list make of the spectrum shown, at the screen's
// pace with it.
void MainWindow::showSpectrumToolsState()
{
    // While a dark or reference is being taken, the tools' own status text stays. Otherwise a
    // reason why the mode cannot be shown replaces it, put behind the mode's name and a colon.
    QString status = m_tools->statusText();
    if (const QString reason = m_tools->unavailableReason(); !reason.isEmpty() && !m_tools->isTaking())
        status = capitalised(spectrumModeText(m_tools->mode()) + QStringLiteral(": ") + reason);
    if (StatusBar1Panel4->text() != status) {
        StatusBar1Panel4->setText(status);
        StatusBar1Panel4->setToolTip(status);
    }
    // The button of the kind being taken stays enabled because a second click ends the taking; the
    // other is disabled. During a dark, "Take dark" can be clicked and "Take reference" cannot.
    btnTakeDark->setEnabled(!m_tools->isTaking() || m_tools->takingKind() == StoredKind::Dark);
    btnTakeReference->setEnabled(!m_tools->isTaking() || m_tools->takingKind() == StoredKind::Reference);

    // The overlays are handed to the chart only when the generation number differs from the one
    // last drawn, not with each spectrum. Methods that change the held traces therefore only need
    // to call this one. The live trace gets a name only while held traces stand beside it.
    if (m_heldGeneration != m_tools->heldGeneration()) {
        Chart1->setOverlays(m_tools->overlays(), m_tools->heldTraces().empty() ? QString() : QStringLiteral("live"));
        m_heldGeneration = m_tools->heldGeneration();
    }
    // No search is made while the peak list is not on screen. The labels go too, and the check for
    // empty spares the chart a needless update with each spectrum.
    if (!m_peakList || !m_peakList->isVisible()) {
        if (!Chart1->peakLabels().empty())
            Chart1->setPeakLabels({});
        return;
    }
    // At the screen's pace while the search is quick; a search that takes long (a noisy
    // spectrum has a top every few pixels) waits ten times its length, so that the window keeps
    // up with the spectra.
    if (!m_peakSearchDue.hasExpired() && !m_peakSearchNow)
        return;
    // The request is copied and cleared before the work, so one raised in the meantime stays set
    // for the next call. The copy tells the list below whether this search was asked for or merely
    // came due.
    const bool searchChanged = m_peakSearchNow;
    m_peakSearchNow = false;
    QElapsedTimer took;
    took.start();
    const std::vector<PeakMeasurement> peaks = m_tools->findShownPeaks();
    const SeriesView &shown = m_tools->shown();
    std::vector<ChartPeakLabel> labels;
    QLocale locale;
    // A centroid of 1234.5 is labelled without a thousands separator, while the decimal sign still
    // follows the user's locale.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The highest lines are labelled: more labels would cover each other and the line.
    std::vector<const PeakMeasurement *> highest;
    // Pointers are sorted rather than the peaks, so the list window receives the peaks in the
    // order they were found. They point into peaks, which must not change until the labels are
    // made.
    for (const PeakMeasurement &peak : peaks)
        highest.push_back(&peak);
    // Keeps the middle iterator of the sort within the vector: 7 peaks give 7 labels, 300 give 20,
    // and none gives an empty range, which the sort accepts.
    const std::size_t labelled = std::min(highest.size(), MostPeakLabels);
    // Only the first "labelled" entries end up in descending height; the order of the rest is
    // unspecified, and the loop below does not reach them.
    std::partial_sort(highest.begin(), highest.begin() + std::ptrdiff_t(labelled), highest.end(),
                      [](const PeakMeasurement *a, const PeakMeasurement *b) { return a->height > b->height; });
    // The height only ranks the peaks. The label itself is placed at the centroid and at the shown
    // trace's value at the sample "top", so that it sits on the line as drawn.
    for (std::size_t i = 0; i < labelled; ++i)
        labels.push_back({highest[i]->centroid, shown.y[highest[i]->top], locale.toString(highest[i]->centroid, 'f', 1)});
    m_peakList->showPeaks(peaks, shown, searchChanged);
    Chart1->setPeakLabels(std::move(labels));
    // The time covers filling the list and setting the labels as well as the search. 40 ms of work
    // puts the next search off by 400 ms; work under 1 ms counts as 0, so the next spectrum is
    // searched straight away.
    m_peakSearchDue.setRemainingTime(took.elapsed() * 10);
}

// Begins a taking or, when one is going on, ends it. A dark first has the light switched off; both
// kinds then need a run, which is started if there is none. The end comes back through the
// callback given to beginTaking, by way of finishPendingTaking to takingFinished, which undoes the
// light and the run.
void MainWindow::takeStoredSpectrum(StoredKind kind)
{
    // The last taking is seen to its end (light, run, confirmation) before another begins.
    finishPendingTaking();
    // The kind asked for does not matter here: a taking of either kind is ended, and no new one
    // begins in the same call.
    if (m_tools->isTaking()) {
        m_tools->finishTaking();
        return;
    }
    // Checked before the light and the run are touched, so that there is nothing to undo on this
    // way out.
    if (m_session.activeHandle() == InvalidDeviceHandle) {
        StatusBar1->showMessage(QStringLiteral("Activate a device to take a %1").arg(storedKindName(kind)), 5000);
        return;
    }
    // Stays 0 for a reference, and for a dark whose run is started below, because all spectra of
    // that run begin after the light went off.
    int64_t notBefore = 0;
    if (kind == StoredKind::Dark) {
        if (!switchLightOffForDark())
            return;
        // A run going on has spectra integrating while the light went off: two frames pass first.
        if (m_runActive) {
            const std::optional<MeasurementSettings> &settings = m_session.run().Settings;
            // Copied out of the packed structure before std::max takes them by reference.
            const double integrationMs = settings ? double(settings->IntegrationTime) : 0.0;
            const uint32_t averages = settings ? uint32_t(settings->NrOfAverages) : 1u;
            // An average count of 0 is treated as 1, so that a frame is not taken to last no time.
            const double frameMs = integrationMs * std::max<uint32_t>(1u, averages);
            // The factor is two frames times a million nanoseconds per millisecond. With 100 ms
            // integration and 5 averages a frame lasts 500 ms, and the earliest time is
            // 1,000,000,000 ns from now, one second.
            notBefore = hostTimeNow() + int64_t(2e6 * frameMs);
        }
    }
    // Started first: Start draws what waits, and a drawing outside a run ends a taking.
    if (!m_runActive) {
        btnStartMeasurementClick();
        // The start handler returns nothing, so m_runActive tells whether a run came about. If
        // not, a light switched off for the dark has to come back on here, since no taking will
        // end and do it.
        if (!m_runActive) {
            if (kind == StoredKind::Dark)
                switchLightOnAfterDark();
            return;
        }
        // Set only when the taking itself started the run; takingFinished stops the run by this
        // flag and leaves a run the operator started going.
        m_takeStartedRun = true;
    }
    // Told after the handler that stored it, once the session is out of its message.
    m_tools->beginTaking(kind, spnTakeSpectra->value(),
                         [this, kind] {
                             // The kind is only noted here and the work is left to the event loop.
                             // Whichever comes first, the timer or another call of
                             // takeStoredSpectrum, finishes the taking; the later one finds
                             // nothing noted.
                             m_takingToFinish = kind;
                             QTimer::singleShot(0, this, guarded([this] { finishPendingTaking(); }));
                         },
                         notBefore);
    showSpectrumToolsState();
}

// Returns true only when the shutter was closed without an error code or the operator agreed to
// the question about covering the entrance. Only then is m_lightOffForDark set, which makes
// switchLightOnAfterDark act later.
bool MainWindow::switchLightOffForDark()
{
    // The output is remembered for the whole taking. The setting can be changed from the chart's
    // menu meanwhile, and the output to open again must be the one that was closed.
    m_darkShutter = shutterOutputSetting();
    if (m_darkShutter) {
        if (const int32_t code = m_session.setDigitalOutput(*m_darkShutter, 1); code != 0) {
            showLibraryError(QStringLiteral("The shutter on %1 could not be closed").arg(digitalOutputName(*m_darkShutter)), code);
            return false;
        }
    } else if (!askToProceed(this, QStringLiteral("Take dark"), CoverEntranceText)) {
        return false;
    }
    m_lightOffForDark = true;
    return true;
}

// Undoes switchLightOffForDark by the same means: the remembered output is set back to 0, or the
// operator is told to uncover the entrance. Without a light switched off before, it does nothing,
// so it may be called on each way out of a dark.
void MainWindow::switchLightOnAfterDark()
{
    if (!m_lightOffForDark)
        return;
    m_lightOffForDark = false;
    if (!m_darkShutter) {
        showMessage(QStringLiteral("Uncover the entrance of the spectrometer."));
        return;
    }
    // A device gone meanwhile has no shutter left to open.
    if (m_session.activeHandle() == InvalidDeviceHandle)
        return;
    if (const int32_t code = m_session.setDigitalOutput(*m_darkShutter, 0); code != 0)
        showLibraryError(QStringLiteral("The shutter on %1 could not be opened").arg(digitalOutputName(*m_darkShutter)), code);
}

// Shared by taking and loading. The question appears only if the check calls for it, so
// "confirmed" is false both when the operator declined and when nothing was asked;
// decideStoredSpectrum tells the two apart from the check.
bool MainWindow::confirmStored(const StoredSpectrumCheck &check, const QString &title)
{
    const bool confirmed = check.needsConfirmation()
                           && askQuestion(this, title, check.warning() + QStringLiteral(".\n\nUse it all the same?"));
    return decideStoredSpectrum(check, confirmed) != StoredSpectrumDecision::Refuse;
}

void MainWindow::finishPendingTaking()
{
    if (!m_takingToFinish)
        return;
    const StoredKind kind = *m_takingToFinish;
    // Emptied before takingFinished runs, which may ask a question: a further call arriving by
    // then returns at once instead of finishing the same taking twice.
    m_takingToFinish.reset();
    takingFinished(kind);
}

// The order matters: the run is stopped and the light restored first, whatever the outcome, and
// only then is the spectrum judged. A question left unanswered thus keeps neither the run going
// nor the shutter closed.
void MainWindow::takingFinished(StoredKind kind)
{
    if (m_takeStartedRun) {
        m_takeStartedRun = false;
        // The run may have ended by itself before this point, and then there is nothing to stop.
        if (m_runActive)
            btnStopMeasurementClick();
    }
    if (kind == StoredKind::Dark)
        switchLightOnAfterDark();
    if (m_tools->tookSpectrum()) {
        // The spectrum is already stored at this point, so refusing it means undoing the taking.
        // loadStored goes the other way and checks before it stores.
        const StoredSpectrum &taken = m_tools->stored(kind);
        const StoredSpectrumCheck check = kind == StoredKind::Dark ? checkDark(taken) : checkReference(taken);
        if (!confirmStored(check, QStringLiteral("Take %1").arg(storedKindName(kind)))) {
            m_tools->undoTaking();
            StatusBar1->showMessage(QStringLiteral("The %1 just taken was not kept").arg(storedKindName(kind)), 5000);
        }
    }
    Chart1->series()->setView(m_tools->presentAgain());
    showSpectrumToolsState();
}

void MainWindow::holdTrace()
{
    // A refusal has one of two causes, told apart by the number of traces held: at the limit the
    // message names the limit, below it there was no spectrum to hold.
    if (!m_tools->holdTrace(localDateTime())) {
        StatusBar1->showMessage(m_tools->heldTraces().size() >= LiveSpectrumTools::MostHeldTraces
                                    ? QStringLiteral("%1 traces are held: remove one to hold another")
                                          .arg(LiveSpectrumTools::MostHeldTraces)
                                    : QStringLiteral("No spectrum is shown to hold"),
                                5000);
    }
    showSpectrumToolsState();
}

void MainWindow::removeHeldTrace(std::size_t index)
{
    m_tools->removeHeldTrace(index);
    showSpectrumToolsState();
}

void MainWindow::btnPeakListClick()
{
    // The window is made at the first click and used again afterwards. Its search settings go to
    // the tools right away, so that the first search already uses what the window displays.
    if (!m_peakList) {
        m_peakList = new PeakListWindow(this);
        m_peakList->setSearchChanged([this](const PeakSearch &search) {
            m_tools->setPeakSearch(search);
            m_peakSearchNow = true;
            showSpectrumToolsState();
        });
        m_tools->setPeakSearch(m_peakList->search());
        // Closing the list clears the labels directly, because without a run no further spectrum
        // would come along to have them cleared.
        connect(m_peakList, &QDialog::finished, this, [this] { Chart1->setPeakLabels({}); });
    }
    m_peakList->show();
    m_peakList->raise();
    // Gets past the waiting time in showSpectrumToolsState, so that the list is filled on opening,
    // even when no run is going on.
    m_peakSearchNow = true;
    showSpectrumToolsState();
}

void MainWindow::saveStored(StoredKind kind)
{
    const StoredSpectrum &spectrum = m_tools->stored(kind);
    const QString name = storedKindName(kind);
    // With serial number 1234 and the name "dark" the suggestion is built from "1234-dark"; with
    // no serial number, from "dark" alone. The time is that of the taking, or the present time if
    // the spectrum has no valid one.
    const QString suggested = suggestedExportName(m_session.activeSerialNumber().isEmpty() ? name : m_session.activeSerialNumber() + QLatin1Char('-') + name,
                                                  spectrum.taken.isValid() ? spectrum.taken : localDateTime(),
                                                  QStringLiteral("csv"));
    const QString path = chooseFileToSave(this, QStringLiteral("Save %1 as CSV").arg(name), suggested,
                                          QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    const QByteArray text = storedSpectrumCsv(spectrum, name, m_session.activeSerialNumber()).toUtf8();
    const QString error = writeWholeFile(path, text);
    if (!error.isEmpty()) {
        showMessage(QStringLiteral("Could not save the %1 to %2: %3").arg(name, QDir::toNativeSeparators(path), error));
        return;
    }
    StatusBar1->showMessage(QStringLiteral("%1 saved to %2").arg(capitalised(name), QDir::toNativeSeparators(path)), 5000);
}

// The spectrum in use is replaced only at the end, after the file was read and the check passed or
// was confirmed. Cancelling, a failed read or a refusal leaves it as it was.
void MainWindow::loadStored(StoredKind kind)
{
    const QString name = storedKindName(kind);
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load %1 from CSV").arg(name), QString(),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    StoredSpectrumFile read = readStoredSpectrumFile(path);
    switch (read.failure) {
    case StoredSpectrumFile::Failure::Unreadable:
    case StoredSpectrumFile::Failure::TooLarge:
        showMessage(QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(path),
                                                                 read.failure == StoredSpectrumFile::Failure::TooLarge
                                                                     ? QStringLiteral("not a spectrum")
                                                                     : read.detail));
        return;
    case StoredSpectrumFile::Failure::NotASpectrum:
        showMessage(QStringLiteral("%1 is not a spectrum: %2").arg(QDir::toNativeSeparators(path), read.detail));
        return;
    case StoredSpectrumFile::Failure::None:
        break;
    }
    const StoredSpectrumCheck check = kind == StoredKind::Dark ? checkDark(read.spectrum) : checkReference(read.spectrum);
    if (!confirmStored(check, QStringLiteral("Load %1").arg(name)))
        return;
    // Moved from only here, after the check has finished with it.
    m_tools->setStored(kind, std::move(read.spectrum));
    Chart1->series()->setView(m_tools->presentAgain());
    showSpectrumToolsState();
}

void MainWindow::extendChartMenu(QMenu &menu)
{
    // Every entry of this menu is made through this helper, so that its slot runs inside guarded
    // as the buttons' slots do. The action belongs to the menu it is added to and goes with it.
    const auto add = [this](QMenu &to, const char *name, const QString &text, bool enabled, auto slot) {
        QAction *action = to.addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, guarded(slot));
        return action;
    };

    QMenu *modes = menu.addMenu(QStringLiteral("Show"));
    modes->setObjectName(QStringLiteral("mnuSpectrumMode"));
    for (int i = 0; i < int(std::size(SpectrumModes)); ++i) {
        // The entry sets the box's index instead of the mode, which keeps box and menu in
        // agreement and leaves the work to cbSpectrumModeChange.
        QAction *action = add(*modes, "actSpectrumMode", spectrumModeText(SpectrumModes[i]), true,
                              [this, i] { cbSpectrumMode->setCurrentIndex(i); });
        action->setObjectName(QStringLiteral("actSpectrumMode%1").arg(i));
        action->setCheckable(true);
        action->setChecked(cbSpectrumMode->currentIndex() == i);
    }
    // Counts has its fixed range, so the axis entries are offered only in the other modes. Fixing
    // takes the limits visible at the moment of the click; the automatic entry is enabled only
    // while the axis is not automatic.
    if (m_tools->mode() != SpectrumMode::Counts) {
        modes->addSeparator();
        add(*modes, "actFixValueAxis", QStringLiteral("Fix value axis to this view"), true, [this] {
            Chart1->setLeftAxisRange(Chart1->visibleLeftMinimum(), Chart1->visibleLeftMaximum());
        });
        add(*modes, "actAutomaticValueAxis", QStringLiteral("Automatic value axis"), !Chart1->isLeftAxisAutomatic(),
            [this] { Chart1->setLeftAxisAutomatic(); });
    }

    QMenu *stored = menu.addMenu(QStringLiteral("Dark and reference"));
    stored->setObjectName(QStringLiteral("mnuDarkReference"));
    for (StoredKind kind : {StoredKind::Dark, StoredKind::Reference}) {
        const QString name = storedKindName(kind);
        const bool has = !m_tools->stored(kind).empty();
        const bool dark = kind == StoredKind::Dark;
        add(*stored, dark ? "actTakeDark" : "actTakeReference", QStringLiteral("Take %1").arg(name), true,
            [this, kind] { takeStoredSpectrum(kind); });
        // Enabled only while the tools report the stored spectrum as mismatched. The confirmStored
        // called here belongs to the tools and takes a kind; the window's own method of that name
        // asks the operator about a check.
        add(*stored, dark ? "actConfirmDark" : "actConfirmReference",
            QStringLiteral("Use %1 at the present settings").arg(name), m_tools->storedMismatched(kind), [this, kind] {
                m_tools->confirmStored(kind);
                Chart1->series()->setView(m_tools->presentAgain());
                showSpectrumToolsState();
            });
        add(*stored, dark ? "actSaveDark" : "actSaveReference", QStringLiteral("Save %1 as CSV...").arg(name), has,
            [this, kind] { saveStored(kind); });
        add(*stored, dark ? "actLoadDark" : "actLoadReference", QStringLiteral("Load %1 from CSV...").arg(name), true,
            [this, kind] { loadStored(kind); });
        add(*stored, dark ? "actClearDark" : "actClearReference", QStringLiteral("Clear %1").arg(name), has,
            [this, kind] {
                m_tools->clearStored(kind);
                Chart1->series()->setView(m_tools->presentAgain());
                showSpectrumToolsState();
            });
        // Added during the dark's pass of the loop, so the shutter choice and the separator come
        // between the dark's entries and those of the reference.
        if (dark) {
            QMenu *shutter = stored->addMenu(QStringLiteral("Shutter output for the dark"));
            shutter->setObjectName(QStringLiteral("mnuShutterOutput"));
            const std::optional<uint8_t> chosen = shutterOutputSetting();
            // An empty optional stands for no shutter output. It compares equal to an empty
            // setting, so the "none" entry is the one checked then, and a dark asks for the
            // entrance to be covered instead.
            for (const std::optional<uint8_t> port : shutterOutputChoices()) {
                QAction *action = add(*shutter, "actShutterOutput", shutterOutputChoiceText(port), true,
                                      [port] { setShutterOutputSetting(port); });
                action->setObjectName(port ? QStringLiteral("actShutterOutput%1").arg(*port) : QStringLiteral("actShutterOutputNone"));
                action->setCheckable(true);
                action->setChecked(port == chosen);
            }
            stored->addSeparator();
        }
    }

    add(menu, "actHoldTrace", QStringLiteral("Hold trace"), m_tools->heldTraces().size() < LiveSpectrumTools::MostHeldTraces,
        [this] { holdTrace(); });
    if (!m_tools->heldTraces().empty()) {
        QMenu *remove = menu.addMenu(QStringLiteral("Remove held trace"));
        remove->setObjectName(QStringLiteral("mnuRemoveHeldTrace"));
        // Each entry carries the trace's index at the time the menu is filled, which is what
        // removeHeldTrace expects.
        for (std::size_t i = 0; i < m_tools->heldTraces().size(); ++i)
            add(*remove, "actRemoveHeldTrace", m_tools->heldTraces()[i].label, true, [this, i] { removeHeldTrace(i); });
        remove->addSeparator();
        add(*remove, "actRemoveAllHeldTraces", QStringLiteral("Remove all"), true, [this] {
            m_tools->clearHeldTraces();
                    showSpectrumToolsState();
        });
    }
}
