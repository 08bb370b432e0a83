/*
 * Shows one recorded run: draws a spectrum at a time, plays the spectra in recorded time and
 * tabulates the run's facts. openRecording() empties the window, then loads the corrections, the
 * time line and the info table before the first spectrum is drawn. The buttons and playing move
 * the slider, whose valueChanged signal leads to showSpectrum(); that reads into m_spectrum, and
 * drawShown() charts it in the chosen mode. One timer drives followRecording(), which appends new
 * rows while a file may still grow, the other drives playStep(). takeInTimeline() fills m_figures,
 * m_seconds and m_numbers together, one entry per row.
 */
#include "recording_window.h"

#include "chart_widget.h"
#include "event_guard.h"
#include "file_dialog.h"
#include "message_box.h"
#include "named_widget.h"
#include "parameters/measurement_settings.h"
#include "screen_fit.h"
#include "settings_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be private to this source.
const QString RecordingFolderKey = QStringLiteral("recordings/folder");

namespace {

// A file being written is looked at again this often: the recorder flushes twice a second.
constexpr int FollowIntervalMs = 1000;
// Playing looks at the clock this often, about what the eye follows; spectra recorded closer
// together than that are passed over.
constexpr int PlayIntervalMs = 40;
// The play speeds, multiples of the recorded pace; 1 is chosen at first.
constexpr double PlaySpeeds[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
// Matched to PlaySpeeds by index, so both arrays must keep the same length and order.
const char *const PlaySpeedTexts[] = {"\u00bc\u00d7", "\u00bd\u00d7", "1\u00d7", "2\u00d7", "4\u00d7", "8\u00d7"};
// The time line is taken in at most this many rows at a time.
constexpr std::size_t TimelinePart = 1u << 20;

// A recorded dark or reference as the mode computation takes it.
StoredSpectrum storedOf(const RecordedCorrection &recorded, const MeasurementSettings &settings)
{
    // The run's settings serve as the conditions of dark and reference alike. A time text that
    // does not parse leaves `taken` an invalid QDateTime.
    StoredSpectrum stored;
    stored.values = recorded.counts;
    stored.firstPixel = recorded.firstPixel;
    stored.spectra = recorded.spectra;
    stored.conditions = conditionsOf(settings);
    stored.taken = QDateTime::fromString(recorded.taken, Qt::ISODateWithMs);
    return stored;
}

// One of two opposite boxes, by the flag's value; a value neither 0 nor 1 as the number stored.
QString pairText(const SettingsPairRow &pair, uint8_t value, uint8_t firstValue)
{
    // firstValue says which flag value belongs to the pair's first caption. With firstValue 1, a
    // stored 1 gives the first caption and 0 the second; a stored 7 gives "code 7".
    if (value > 1)
        return QStringLiteral("code %1").arg(value);
    return QString::fromLatin1(value == firstValue ? pair.first.caption : pair.second.caption);
}

// The run's settings under the main window's captions, in its units and formats.
std::vector<RecordingLine> shownSettings(const MeasurementSettings &settings)
{
    using namespace settings_rows;
    const MeasurementFieldTexts texts = fieldTextsOfSettings(settings);
    std::vector<RecordingLine> lines;
    const auto add = [&](const SettingsRow &row, const QString &value) {
        QString text = value;
        // A row without a unit has a null pointer here. A unit's own padding is trimmed, so
        // exactly one space separates it from the value.
        if (row.unit)
            text += QLatin1Char(' ') + QString::fromLatin1(row.unit).trimmed();
        lines.push_back({QString::fromLatin1(row.caption), text, {}, {}, true});
    };
    // Paired with the General rows by index: the order must follow that table, and a row added
    // there needs its text here, since the loop runs to the table's length.
    const QString general[] = {texts.startPixel, texts.stopPixel, texts.integrationTime,
                               texts.integrationDelay, texts.nrOfAverages, texts.saturationLevel};
    for (std::size_t i = 0; i < std::size(General); ++i)
        add(General[i], general[i]);
    // The trigger boxes: "Hardware" stands for 1, "External" and "Edge" for 0.
    const uint8_t trigger[] = {settings.Trigger.Mode, settings.Trigger.Source, settings.Trigger.Type};
    // The flag value that selects the first caption of each Trigger row, in the order of the array
    // above. Mode 1 therefore shows its first caption, while Source 1 shows its second.
    const uint8_t firstValue[] = {1, 0, 0};
    for (std::size_t i = 0; i < std::size(Trigger); ++i)
        lines.push_back({QString::fromLatin1(Trigger[i].caption), pairText(Trigger[i], trigger[i], firstValue[i]), {}, {}, true});
    // The percentage is shown even when the correction is off, then in brackets, so the stored
    // setting stays visible.
    lines.push_back({QStringLiteral("Dark correction"),
                     settings.DarkCorrection.Enable
                         ? QStringLiteral("on, %1 %").arg(texts.darkHist)
                         : QStringLiteral("off (%1 %)").arg(texts.darkHist),
                     {}, {}, true});
    lines.push_back({QStringLiteral("Smoothing model"), texts.smoothModel, {}, {}, true});
    lines.push_back({QStringLiteral("Smoothing pixels"), texts.smoothPix, {}, {}, true});
    // In the order of the Control rows, matched by index like the general settings above.
    const QString control[] = {texts.flashesPerScan, texts.laserDelay, texts.laserWidth, texts.laserWavelength};
    for (std::size_t i = 0; i < std::size(Control); ++i)
        add(Control[i], control[i]);
    add(RamSpectra, texts.ramSpectra);
    return lines;
}

} // namespace

RecordingWindow::RecordingWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmRecording"));
    setWindowTitle(QStringLiteral("Recording"));
    resize(980, 620);
    fitToScreenOnFirstShow(this);
    // The controls must exist before the connections below, which use their pointers. Filling the
    // combo boxes before they are connected also keeps their first index changes from reaching the
    // handlers.
    buildControls();

    m_follow = new QTimer(this);
    connect(m_follow, &QTimer::timeout, this, guarded([this] { followRecording(); }));
    m_play = new QTimer(this);
    connect(m_play, &QTimer::timeout, this, guarded([this] { playStep(); }));

    connect(btnOpenRecording, &QPushButton::clicked, this, guarded([this] { btnOpenRecordingClick(); }));
    // The one route by which user steps and playing reach showSpectrum(): they set the slider's
    // value and this signal does the rest.
    connect(sldSpectrum, &QSlider::valueChanged, this,
            [this](int value) { runGuarded([&] { showSpectrum(uint64_t(value)); }); });
    // No bounds check is needed here or for the next button: the slider clamps its value to its
    // range, and an unchanged value emits no signal.
    connect(btnPreviousSpectrum, &QPushButton::clicked, this,
            guarded([this] { sldSpectrum->setValue(sldSpectrum->value() - 1); }));
    connect(btnNextSpectrum, &QPushButton::clicked, this,
            guarded([this] { sldSpectrum->setValue(sldSpectrum->value() + 1); }));
    connect(btnPlay, &QPushButton::toggled, this, [this](bool on) { runGuarded([&] { setPlaying(on); }); });
    // A new speed counts from the spectrum shown.
    connect(cboPlaySpeed, &QComboBox::currentIndexChanged, this, guarded([this] {
        // Calling setPlaying(true) while playing restarts the clock and the starting time. Without
        // it the new factor would apply to the time already played: after 10 s at 1×, a change to
        // 2× would jump 10 s ahead.
        if (m_play->isActive())
            setPlaying(true);
    }));
    connect(cboPlaybackMode, &QComboBox::currentIndexChanged, this, guarded([this] { playbackModeChanged(); }));
    connect(btnSaveSpectrum, &QPushButton::clicked, chartRecording, guarded([this] { chartRecording->saveSpectrumAsCsv(); }));
    connect(chartRecording, &ChartWidget::exportSaved, this, &RecordingWindow::exportSaved);
    // Sets the empty state: disabled controls and a slider range of 0 to 0. It comes last because
    // it uses the timers as well as the controls.
    closeRecording();
}

RecordingWindow::~RecordingWindow() = default;

void RecordingWindow::buildControls()
{
    auto *rows = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    btnOpenRecording = named(new QPushButton(QStringLiteral("Open Recording..."), this), "btnOpenRecording");
    lblRecordingFile = named(new QLabel(this), "lblRecordingFile");
    lblRecordingFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(btnOpenRecording);
    top->addWidget(lblRecordingFile, 1);
    rows->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *chartSide = new QWidget(split);
    auto *chartRows = new QVBoxLayout(chartSide);
    chartRows->setContentsMargins(0, 0, 0, 0);
    chartRecording = named(new ChartWidget(chartSide), "chartRecording");
    chartRows->addWidget(chartRecording, 1);

    auto *steps = new QHBoxLayout;
    btnPreviousSpectrum = named(new QPushButton(QStringLiteral("<"), chartSide), "btnPreviousSpectrum");
    btnPreviousSpectrum->setToolTip(QStringLiteral("The spectrum before"));
    btnNextSpectrum = named(new QPushButton(QStringLiteral(">"), chartSide), "btnNextSpectrum");
    btnNextSpectrum->setToolTip(QStringLiteral("The next spectrum"));
    btnPlay = named(new QPushButton(QStringLiteral("Play"), chartSide), "btnPlay");
    btnPlay->setCheckable(true);
    sldSpectrum = named(new QSlider(Qt::Horizontal, chartSide), "sldSpectrum");
    sldSpectrum->setPageStep(100);
    lblSpectrum = named(new QLabel(chartSide), "lblSpectrum");
    // Room for a long text from the start, so that the slider beside it does not change width as
    // the digits grow.
    lblSpectrum->setMinimumWidth(lblSpectrum->fontMetrics().horizontalAdvance(QStringLiteral("Spectrum 9999999 of 9999999")));
    cboPlaySpeed = named(new QComboBox(chartSide), "cboPlaySpeed");
    cboPlaySpeed->setToolTip(QStringLiteral("Play speed: a multiple of the pace the spectra were recorded at"));
    // The factor travels as item data, which playStep() reads back; the text is for display only.
    for (std::size_t i = 0; i < std::size(PlaySpeeds); ++i)
        cboPlaySpeed->addItem(QString::fromUtf8(PlaySpeedTexts[i]), PlaySpeeds[i]);
    // Looks the speed up by value, so the default survives a change in the order of the list.
    cboPlaySpeed->setCurrentIndex(cboPlaySpeed->findData(1.0));
    cboPlaybackMode = named(new QComboBox(chartSide), "cboPlaybackMode");
    cboPlaybackMode->setToolTip(QStringLiteral("What the spectra show, with the dark and reference recorded with the run"));
    // The mode is kept as an int in the item data; playbackMode() and takeInCorrections() cast it
    // back.
    for (SpectrumMode mode : SpectrumModes)
        cboPlaybackMode->addItem(spectrumModeText(mode), int(mode));
    lblSpectrumTime = named(new QLabel(chartSide), "lblSpectrumTime");
    // 4294967295 is the largest value a 32-bit spectrum number can have.
    lblSpectrumTime->setMinimumWidth(
        lblSpectrumTime->fontMetrics().horizontalAdvance(QStringLiteral("99999.999 s, number 4294967295")));
    btnSaveSpectrum = named(new QPushButton(QStringLiteral("Save Spectrum as CSV..."), chartSide), "btnSaveSpectrum");
    for (QPushButton *button : {btnPreviousSpectrum, btnNextSpectrum})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    steps->addWidget(btnPreviousSpectrum);
    steps->addWidget(btnNextSpectrum);
    steps->addWidget(btnPlay);
    steps->addWidget(cboPlaySpeed);
    steps->addWidget(sldSpectrum, 1);
    steps->addWidget(lblSpectrum);
    chartRows->addLayout(steps);
    auto *below = new QHBoxLayout;
    auto *modeCaption = new QLabel(QStringLiteral("&Mode:"), chartSide);
    modeCaption->setBuddy(cboPlaybackMode);
    below->addWidget(modeCaption);
    below->addWidget(cboPlaybackMode);
    below->addWidget(lblSpectrumTime, 1);
    below->addWidget(btnSaveSpectrum);
    chartRows->addLayout(below);

    twRecordingInfo = named(new QTableWidget(0, 2, split), "twRecordingInfo");
    twRecordingInfo->setHorizontalHeaderLabels({QStringLiteral("Recording"), QString()});
    twRecordingInfo->verticalHeader()->hide();
    twRecordingInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twRecordingInfo->horizontalHeader()->setStretchLastSection(true);
    twRecordingInfo->setWordWrap(false);
    twRecordingInfo->verticalHeader()->setDefaultSectionSize(twRecordingInfo->fontMetrics().height() + 4);
    // Room for a name and a time with its offset, beside the chart.
    twRecordingInfo->setMinimumWidth(twRecordingInfo->fontMetrics().horizontalAdvance(
        QStringLiteral("Spectra stored to RAM  2026-12-15T19:05:36.388+01:00")));
    split->addWidget(chartSide);
    split->addWidget(twRecordingInfo);
    // Extra width goes to the chart. The indices follow the order of the two addWidget() calls
    // above.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    rows->addWidget(split, 1);
}

void RecordingWindow::btnOpenRecordingClick()
{
    const QString path = chooseFileToOpen(this, QStringLiteral("Open recording"), QSettings().value(RecordingFolderKey).toString(),
                                          QStringLiteral("HDF5 recordings (*.h5 *.nxs);;All files (*)"));
    // The folder is remembered only after a successful open, so neither a cancelled dialog nor an
    // unreadable file changes where the next dialog starts.
    if (!path.isEmpty() && openRecording(path))
        QSettings().setValue(RecordingFolderKey, QFileInfo(path).absolutePath());
}

// Returns the window to its empty state. openRecording() calls it before each open, so the row
// arrays and the clock state never mix two recordings.
void RecordingWindow::closeRecording()
{
    setPlaying(false);
    m_follow->stop();
    m_reader.close();
    m_path.clear();
    m_figures = TimelineFigures();
    m_seconds.clear();
    m_numbers.clear();
    // takeInTimeline() treats an empty m_seconds as the start of a run, so the stamp is first used
    // again after a new row has set it.
    m_lastStamp = 0;
    m_dark = StoredSpectrum();
    m_reference = StoredSpectrum();
    chartRecording->series()->clear();
    chartRecording->setSpectrumInfo(SpectrumInfo());
    m_shown = 0;
    // Shrinking the range can move the handle to 0, which would otherwise emit valueChanged and
    // call showSpectrum().
    const QSignalBlocker quiet(sldSpectrum);
    sldSpectrum->setRange(0, 0);
    lblRecordingFile->clear();
    lblSpectrum->clear();
    lblSpectrumTime->clear();
    twRecordingInfo->setRowCount(0);
    // takeInTimeline() enables these again once at least one row has been read.
    for (QWidget *control : std::initializer_list<QWidget *>{sldSpectrum, btnPreviousSpectrum, btnNextSpectrum, btnPlay,
                                                             btnSaveSpectrum})
        control->setEnabled(false);
}

bool RecordingWindow::openRecording(const QString &path)
{
    // The old recording goes first, so a failed open leaves an empty window rather than the
    // previous run under a new error.
    closeRecording();
    if (!m_reader.open(path)) {
        // Copied before close(), so the message does not depend on what closing does to the
        // reader's own text.
        const QString error = m_reader.error();
        m_reader.close();
        showMessage(error);
        return false;
    }
    m_path = path;
    lblRecordingFile->setText(QDir::toNativeSeparators(path));
    const std::vector<double> &wavelengths = m_reader.header().wavelengths;
    // Searches for both ends instead of taking the first and last element, so the axis is right
    // whether the wavelengths rise or fall along the pixels.
    const auto [shortest, longest] = std::minmax_element(wavelengths.begin(), wavelengths.end());
    chartRecording->setBottomAxisRange(*shortest, *longest);
    // The order matters: the corrections set the mode and the processor that drawing uses, and the
    // time line supplies the figures for showInfo() and the row count that showSpectrum() checks
    // its index against.
    takeInCorrections();
    takeInTimeline();
    showInfo();
    if (m_reader.spectrumCount() > 0)
        showSpectrum(0);
    // A file without an end time may still grow.
    if (m_reader.endTime().isEmpty())
        m_follow->start(FollowIntervalMs);
    return true;
}

// Reads only the rows after those already taken in, so it serves both the first load and each
// follow step. A file of 2,500,000 rows is read in parts of 1,048,576, 1,048,576 and 402,848 rows.
void RecordingWindow::takeInTimeline()
{
    std::vector<uint32_t> stamps, numbers;
    while (m_figures.rows() < m_reader.spectrumCount()) {
        // An empty part must end the loop as a failed read does, since the row count would not
        // advance and the same read would repeat forever. Rows not reached are tried again at the
        // next call.
        if (!m_reader.readTimeline(m_figures.rows(), TimelinePart, stamps, numbers) || stamps.empty())
            break;
        m_figures.add(stamps.data(), numbers.data(), stamps.size());
        // The device's clock wraps around: each step forward is the difference modulo 2^32.
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            // Stamps count units of 10 µs. The unsigned subtraction carries over the wrap: from
            // 4294967290 to 10 it gives 16, so 0.00016 s. One step can tell only gaps shorter than
            // a full turn of the counter, about 11.9 hours. The first row is time 0 whatever its
            // stamp.
            const double step = m_seconds.empty() ? 0.0 : double(uint32_t(stamps[i] - m_lastStamp)) * 1e-5;
            m_seconds.push_back(m_seconds.empty() ? 0.0 : m_seconds.back() + step);
            m_lastStamp = stamps[i];
        }
        m_numbers.insert(m_numbers.end(), numbers.begin(), numbers.end());
    }
    // The slider reaches as far as the time line could be read.
    const uint64_t count = m_figures.rows();
    const QSignalBlocker quiet(sldSpectrum);
    // The last index is one less than the count: 5 rows give 0 to 4, and no rows give 0 to 0. The
    // count is capped first because the slider works with int.
    sldSpectrum->setRange(0, int(std::min<uint64_t>(count, uint64_t(INT32_MAX)) - (count > 0 ? 1 : 0)));
    for (QWidget *control : std::initializer_list<QWidget *>{sldSpectrum, btnPreviousSpectrum, btnNextSpectrum, btnPlay,
                                                             btnSaveSpectrum})
        control->setEnabled(count > 0);
}

void RecordingWindow::followRecording()
{
    // The method is public and may be called with no recording open.
    if (m_path.isEmpty())
        return;
    const uint64_t before = m_figures.rows();
    // A writer that turned its counts from whole numbers to doubles replaced the dataset: the
    // file is opened again, its rows as they were. Opening again frees the header whose
    // wavelengths the chart draws, so the chart lets go of them first and is handed the new ones.
    if (!m_reader.refresh()) {
        chartRecording->series()->clear();
        // The reopened file must hold at least the rows already taken in, because the time line
        // continues from there. Otherwise following stops and the reader's error takes the place
        // of the spectrum count.
        if (!(m_reader.open(m_path) && m_reader.spectrumCount() >= before)) {
            m_follow->stop();
            lblSpectrum->setText(m_reader.error());
            return;
        }
        // Draws from m_spectrum, which still holds the counts read earlier, against the
        // wavelengths of the new header.
        drawShown();
    }
    takeInTimeline();
    // The table is rebuilt only when rows arrived. If there were none before, nothing has been
    // shown yet, so the first spectrum is shown now.
    if (m_figures.rows() != before) {
        showInfo();
        if (before == 0)
            showSpectrum(0);
    }
    // The position stays the same, but the total in the text has to keep up with the file.
    if (m_figures.rows() > 0)
        lblSpectrum->setText(QStringLiteral("Spectrum %1 of %2").arg(m_shown + 1).arg(m_figures.rows()));
}

void RecordingWindow::showSpectrum(uint64_t index)
{
    // Checked against the rows of the time line, not the reader's count, which can be ahead of it
    // when a part could not be read.
    if (index >= m_figures.rows())
        return;
    // The chart draws from the arrays of m_spectrum, the target of this read, so on failure its
    // view is dropped. m_shown keeps the last spectrum that was read.
    if (!m_reader.read(index, m_spectrum)) {
        chartRecording->series()->clear();
        lblSpectrum->setText(m_reader.error());
        return;
    }
    m_shown = index;
    drawShown();
    lblSpectrum->setText(QStringLiteral("Spectrum %1 of %2").arg(index + 1).arg(m_figures.rows()));
    lblSpectrumTime->setText(QStringLiteral("%1 s, number %2")
                                 .arg(QString::number(spectrumSeconds(index), 'f', 3))
                                 .arg(index < m_numbers.size() ? m_numbers[index] : m_spectrum.sequence));
    // Brings the slider along when the call did not come from it, as after opening. The signal is
    // blocked because it would call this method again.
    if (sldSpectrum->value() != int(index)) {
        const QSignalBlocker quiet(sldSpectrum);
        sldSpectrum->setValue(int(index));
    }
}

// The spectrum read last, in the mode chosen, with what an export of it names.
void RecordingWindow::drawShown()
{
    // Nothing has been read yet, for instance when the mode is changed before a recording is
    // opened.
    if (m_spectrum.counts.empty())
        return;
    const RecordingHeader &header = m_reader.header();
    SeriesView view;
    // The view borrows these arrays without copying. m_spectrum and the reader's header must
    // therefore stay in place as long as the chart draws from them; followRecording() clears the
    // series before it reopens the file for this reason.
    view.x = header.wavelengths.data();
    view.y = m_spectrum.counts.data();
    view.saturated = m_spectrum.saturated.data();
    // The shorter of the two arrays sets the count, so neither is read past its end.
    view.count = std::min(m_spectrum.counts.size(), header.wavelengths.size());
    view.firstPixel = header.firstPixel;
    const SpectrumMode mode = playbackMode();
    chartRecording->series()->setView(m_processor.process(view, mode));
    SpectrumInfo info = recordedSpectrumInfo(header, m_spectrum.timeStamp, m_figures.firstTimeStamp());
    const ModeDescription description = describeMode(mode);
    info.mode = description.csvMode;
    info.valueColumn = description.valueColumn;
    info.recording = QDir::toNativeSeparators(m_path);
    // Counted from 1 for the reader of the export, followed by the number the device gave the
    // spectrum.
    info.spectrumNumber = QStringLiteral("%1 of %2 (number %3)")
                              .arg(m_shown + 1)
                              .arg(m_figures.rows())
                              .arg(m_shown < m_numbers.size() ? m_numbers[m_shown] : m_spectrum.sequence);
    chartRecording->setSpectrumInfo(info);
}

SpectrumMode RecordingWindow::playbackMode() const
{
    return SpectrumMode(cboPlaybackMode->currentData().toInt());
}

double RecordingWindow::spectrumSeconds(uint64_t index) const
{
    // A row without a known time counts as the start of the run, so playing from an empty window
    // begins at 0.
    return index < m_seconds.size() ? m_seconds[index] : 0.0;
}

// The modes the recording's dark and reference allow; the others are greyed out and say why.
void RecordingWindow::takeInCorrections()
{
    const RecordingHeader &header = m_reader.header();
    m_dark = storedOf(header.dark, header.settings);
    m_reference = storedOf(header.reference, header.settings);
    // The processor needs the corrections before drawShown() first runs.
    m_processor.setStored(m_dark, m_reference);
    // Single entries can be disabled only through the item model. The cast succeeds for the model
    // a QComboBox has by default; with another model the entries are left as they are.
    auto *model = qobject_cast<QStandardItemModel *>(cboPlaybackMode->model());
    int usable = 0;
    for (int row = 0; row < cboPlaybackMode->count(); ++row) {
        const SpectrumMode mode = SpectrumMode(cboPlaybackMode->itemData(row).toInt());
        QString why;
        if (modeNeedsDark(mode) && m_dark.empty())
            why = QStringLiteral("The recording holds no dark spectrum.");
        else if (modeNeedsReference(mode) && m_reference.empty())
            why = QStringLiteral("The recording holds no reference spectrum.");
        if (QStandardItem *item = model ? model->item(row) : nullptr) {
            item->setEnabled(why.isEmpty());
            item->setToolTip(why);
        }
        // The last row that passes wins, so the order of SpectrumModes decides which mode counts
        // as fullest. If rows 0 and 1 pass and the later ones do not, row 1 is chosen.
        if (why.isEmpty())
            usable = row;
    }
    // A run opens in the fullest mode it allows: the one it was most likely watched in.
    const QSignalBlocker quiet(cboPlaybackMode);
    cboPlaybackMode->setCurrentIndex(usable);
    showModeAxis();
}

void RecordingWindow::showModeAxis()
{
    const SpectrumMode mode = playbackMode();
    const ModeDescription description = describeMode(mode);
    chartRecording->setValueAxis(description.text, description.unit, true);
    chartRecording->setLeftAxisAutomatic();
}

void RecordingWindow::playbackModeChanged()
{
    // The counts in m_spectrum are kept as recorded, so a new mode needs only a new axis and
    // another pass through the processor, not another read.
    showModeAxis();
    drawShown();
}

// Starts or stops playing and keeps the button in step. Called with true while already playing, it
// starts afresh from the spectrum shown.
void RecordingWindow::setPlaying(bool playing)
{
    if (playing) {
        m_playFrom = spectrumSeconds(m_shown);
        m_playClock.start();
        m_play->start(PlayIntervalMs);
    } else {
        m_play->stop();
    }
    // Callers other than the button need its state changed too. The signal is blocked, as toggled
    // would lead back into this method.
    if (btnPlay->isChecked() != playing) {
        const QSignalBlocker quiet(btnPlay);
        btnPlay->setChecked(playing);
    }
    btnPlay->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

// The last spectrum recorded at or before the recorded time reached by now at the chosen speed.
void RecordingWindow::playStep()
{
    // The search below runs over m_seconds, so the row limit must not exceed its size.
    const uint64_t rows = std::min<uint64_t>(m_figures.rows(), m_seconds.size());
    if (m_shown + 1 >= rows) {
        if (!m_follow->isActive())
            setPlaying(false);   // the end of a closed recording; a growing one is waited for
        return;
    }
    const double speed = cboPlaySpeed->currentData().toDouble();
    // With a start at 2.0 s, 1500 ms on the clock and a speed of 4×, the time reached is 8.0 s.
    const double reached = m_playFrom + double(m_playClock.elapsed()) * 1e-3 * speed;
    const auto end = m_seconds.begin() + std::ptrdiff_t(rows);
    // The search needs ascending times, which takeInTimeline() ensures by adding only steps of
    // zero or more. With rows at 0, 0.5, 1.0 and 1.5 s, row 0 shown and 1.2 s reached, it finds
    // row 3 and so plays row 2. If the next row is not due yet, the result is the row already
    // shown.
    const auto after = std::upper_bound(m_seconds.begin() + std::ptrdiff_t(m_shown) + 1, end, reached);
    const uint64_t next = uint64_t(after - m_seconds.begin()) - 1;
    if (next > m_shown)
        sldSpectrum->setValue(int(std::min<uint64_t>(next, uint64_t(INT32_MAX))));
}

void RecordingWindow::showInfo()
{
    std::vector<RecordingLine> lines;
    // The settings as the main window shows them, where the record's fields were.
    bool settingsShown = false;
    for (RecordingLine &line : describeRecording(m_reader, m_figures, uint64_t(QFileInfo(m_path).size()))) {
        if (!line.setting) {
            // Lines that are not settings keep their order. The first setting line is replaced by
            // the whole block from shownSettings(), and the later setting lines are dropped.
            lines.push_back(std::move(line));
        } else if (!settingsShown) {
            settingsShown = true;
            for (RecordingLine &shown : shownSettings(m_reader.header().settings))
                lines.push_back(std::move(shown));
        }
    }
    twRecordingInfo->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        for (int column = 0; column < 2; ++column) {
            // Existing cells are reused when the table is refreshed while following; new ones
            // belong to the table once set.
            QTableWidgetItem *item = twRecordingInfo->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                twRecordingInfo->setItem(row, column, item);
            }
            item->setText(column == 0 ? lines[std::size_t(row)].name : lines[std::size_t(row)].value);
        }
    }
    twRecordingInfo->resizeColumnToContents(0);
}
