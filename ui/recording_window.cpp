#include "recording_window.h"

#include "chart_widget.h"
#include "event_guard.h"
#include "file_dialog.h"
#include "message_box.h"
#include "named_widget.h"
#include "screen_fit.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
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

namespace {

const QString FolderKey = QStringLiteral("recordings/folder");
// A file being written is looked at again this often: the recorder flushes twice a second.
constexpr int FollowIntervalMs = 1000;
// Playing shows this many spectra a second, about what the eye follows.
constexpr int PlayIntervalMs = 40;
// The time line is taken in at most this many rows at a time.
constexpr std::size_t TimelinePart = 1u << 20;

} // namespace

RecordingWindow::RecordingWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmRecording"));
    setWindowTitle(QStringLiteral("Recording"));
    resize(980, 620);
    fitToScreenOnFirstShow(this);
    buildControls();

    m_follow = new QTimer(this);
    connect(m_follow, &QTimer::timeout, this, guarded([this] { followRecording(); }));
    m_play = new QTimer(this);
    connect(m_play, &QTimer::timeout, this, guarded([this] { playStep(); }));

    connect(btnOpenRecording, &QPushButton::clicked, this, guarded([this] { btnOpenRecordingClick(); }));
    connect(sldSpectrum, &QSlider::valueChanged, this,
            [this](int value) { runGuarded([&] { showSpectrum(uint64_t(value)); }); });
    connect(btnPreviousSpectrum, &QPushButton::clicked, this,
            guarded([this] { sldSpectrum->setValue(sldSpectrum->value() - 1); }));
    connect(btnNextSpectrum, &QPushButton::clicked, this,
            guarded([this] { sldSpectrum->setValue(sldSpectrum->value() + 1); }));
    connect(btnPlay, &QPushButton::toggled, this, [this](bool on) { runGuarded([&] { setPlaying(on); }); });
    connect(btnSaveSpectrum, &QPushButton::clicked, chartRecording, guarded([this] { chartRecording->saveSpectrumAsCsv(); }));
    connect(chartRecording, &ChartWidget::exportSaved, this, &RecordingWindow::exportSaved);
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
    lblSpectrum->setMinimumWidth(lblSpectrum->fontMetrics().horizontalAdvance(QStringLiteral("Spectrum 9999999 of 9999999")));
    btnSaveSpectrum = named(new QPushButton(QStringLiteral("Save Spectrum as CSV..."), chartSide), "btnSaveSpectrum");
    for (QPushButton *button : {btnPreviousSpectrum, btnNextSpectrum})
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    steps->addWidget(btnPreviousSpectrum);
    steps->addWidget(btnNextSpectrum);
    steps->addWidget(btnPlay);
    steps->addWidget(sldSpectrum, 1);
    steps->addWidget(lblSpectrum);
    steps->addWidget(btnSaveSpectrum);
    chartRows->addLayout(steps);

    twRecordingInfo = named(new QTableWidget(0, 2, split), "twRecordingInfo");
    twRecordingInfo->setHorizontalHeaderLabels({QStringLiteral("Recording"), QString()});
    twRecordingInfo->verticalHeader()->hide();
    twRecordingInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twRecordingInfo->horizontalHeader()->setStretchLastSection(true);
    twRecordingInfo->setWordWrap(false);
    twRecordingInfo->verticalHeader()->setDefaultSectionSize(twRecordingInfo->fontMetrics().height() + 4);
    // Room for a name and a time with its offset, beside the chart.
    twRecordingInfo->setMinimumWidth(twRecordingInfo->fontMetrics().horizontalAdvance(
        QStringLiteral("DarkCorrection.HistPercent  2026-12-15T19:05:36.388+01:00")));
    split->addWidget(chartSide);
    split->addWidget(twRecordingInfo);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    rows->addWidget(split, 1);
}

void RecordingWindow::btnOpenRecordingClick()
{
    const QString path = chooseFileToOpen(this, QStringLiteral("Open recording"), QSettings().value(FolderKey).toString(),
                                          QStringLiteral("HDF5 recordings (*.h5 *.nxs);;All files (*)"));
    if (!path.isEmpty() && openRecording(path))
        QSettings().setValue(FolderKey, QFileInfo(path).absolutePath());
}

void RecordingWindow::closeRecording()
{
    setPlaying(false);
    m_follow->stop();
    m_reader.close();
    m_path.clear();
    m_figures = TimelineFigures();
    chartRecording->series()->clear();
    chartRecording->setSpectrumInfo(SpectrumInfo());
    m_shown = 0;
    const QSignalBlocker quiet(sldSpectrum);
    sldSpectrum->setRange(0, 0);
    lblRecordingFile->clear();
    lblSpectrum->clear();
    twRecordingInfo->setRowCount(0);
    for (QWidget *control : std::initializer_list<QWidget *>{sldSpectrum, btnPreviousSpectrum, btnNextSpectrum, btnPlay,
                                                             btnSaveSpectrum})
        control->setEnabled(false);
}

bool RecordingWindow::openRecording(const QString &path)
{
    closeRecording();
    if (!m_reader.open(path)) {
        const QString error = m_reader.error();
        m_reader.close();
        showMessage(error);
        return false;
    }
    m_path = path;
    lblRecordingFile->setText(QDir::toNativeSeparators(path));
    const std::vector<double> &wavelengths = m_reader.header().wavelengths;
    const auto [shortest, longest] = std::minmax_element(wavelengths.begin(), wavelengths.end());
    chartRecording->setBottomAxisRange(*shortest, *longest);
    takeInTimeline();
    showInfo();
    if (m_reader.spectrumCount() > 0)
        showSpectrum(0);
    // A file without an end time may still grow.
    if (m_reader.endTime().isEmpty())
        m_follow->start(FollowIntervalMs);
    return true;
}

void RecordingWindow::takeInTimeline()
{
    std::vector<uint32_t> stamps, numbers;
    while (m_figures.rows() < m_reader.spectrumCount()) {
        if (!m_reader.readTimeline(m_figures.rows(), TimelinePart, stamps, numbers) || stamps.empty())
            break;
        m_figures.add(stamps.data(), numbers.data(), stamps.size());
    }
    // The slider reaches as far as the time line could be read.
    const uint64_t count = m_figures.rows();
    const QSignalBlocker quiet(sldSpectrum);
    sldSpectrum->setRange(0, int(std::min<uint64_t>(count, uint64_t(INT32_MAX)) - (count > 0 ? 1 : 0)));
    for (QWidget *control : std::initializer_list<QWidget *>{sldSpectrum, btnPreviousSpectrum, btnNextSpectrum, btnPlay,
                                                             btnSaveSpectrum})
        control->setEnabled(count > 0);
}

void RecordingWindow::followRecording()
{
    if (m_path.isEmpty())
        return;
    const uint64_t before = m_figures.rows();
    // A writer that turned its counts from whole numbers to doubles replaced the dataset: the
    // file is opened again, its rows as they were.
    if (!m_reader.refresh() && !(m_reader.open(m_path) && m_reader.spectrumCount() >= before)) {
        m_follow->stop();
        lblSpectrum->setText(m_reader.error());
        return;
    }
    takeInTimeline();
    if (m_figures.rows() != before) {
        showInfo();
        if (before == 0)
            showSpectrum(0);
    }
    if (m_figures.rows() > 0)
        lblSpectrum->setText(QStringLiteral("Spectrum %1 of %2").arg(m_shown + 1).arg(m_figures.rows()));
}

void RecordingWindow::showSpectrum(uint64_t index)
{
    if (index >= m_figures.rows())
        return;
    if (!m_reader.read(index, m_spectrum)) {
        chartRecording->series()->clear();
        lblSpectrum->setText(m_reader.error());
        return;
    }
    m_shown = index;
    const RecordingHeader &header = m_reader.header();
    SeriesView view;
    view.x = header.wavelengths.data();
    view.y = m_spectrum.counts.data();
    view.saturated = m_spectrum.saturated.data();
    view.count = m_spectrum.counts.size();
    view.firstPixel = header.firstPixel;
    chartRecording->series()->setView(view);
    chartRecording->setSpectrumInfo(recordedSpectrumInfo(header, m_spectrum.timeStamp, m_figures.firstTimeStamp()));
    lblSpectrum->setText(QStringLiteral("Spectrum %1 of %2").arg(index + 1).arg(m_figures.rows()));
    if (sldSpectrum->value() != int(index)) {
        const QSignalBlocker quiet(sldSpectrum);
        sldSpectrum->setValue(int(index));
    }
}

void RecordingWindow::setPlaying(bool playing)
{
    if (playing)
        m_play->start(PlayIntervalMs);
    else
        m_play->stop();
    if (btnPlay->isChecked() != playing) {
        const QSignalBlocker quiet(btnPlay);
        btnPlay->setChecked(playing);
    }
    btnPlay->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void RecordingWindow::playStep()
{
    if (m_shown + 1 < m_figures.rows())
        sldSpectrum->setValue(int(m_shown + 1));
    else if (!m_follow->isActive())
        setPlaying(false);   // the end of a closed recording; a growing one is waited for
}

void RecordingWindow::showInfo()
{
    const std::vector<RecordingLine> lines = describeRecording(m_reader, m_figures, uint64_t(QFileInfo(m_path).size()));
    twRecordingInfo->setRowCount(int(lines.size()));
    for (int row = 0; row < int(lines.size()); ++row) {
        for (int column = 0; column < 2; ++column) {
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
