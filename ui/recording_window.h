// The recording window: opens a recording (also one still being written, which it follows),
// shows its spectra one at a time in a chart like the main window's (zoom, read-out, peak, the
// chart's exports), steps or plays through them with a slider, and lists the run's device,
// settings and figures.
#pragma once

#include "recording/recording_reader.h"
#include "recording/recording_summary.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class ChartWidget;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

class RecordingWindow : public QWidget {
    Q_OBJECT

public:
    explicit RecordingWindow(QWidget *parent = nullptr);
    ~RecordingWindow() override;

    // Opens `path` in place of the recording shown; false, with a message to the operator, when
    // it is not a readable recording (the window is then empty).
    bool openRecording(const QString &path);
    // Takes in the spectra a writer added since; the window does this by itself every second.
    void followRecording();
    // Shows spectrum `index` (0-based) of the recording.
    void showSpectrum(uint64_t index);
    uint64_t spectrumCount() const { return m_reader.spectrumCount(); }
    uint64_t shownSpectrum() const { return m_shown; }

    // The controls, by their object names.
    QPushButton *btnOpenRecording = nullptr;
    QLabel *lblRecordingFile = nullptr;
    ChartWidget *chartRecording = nullptr;
    QSlider *sldSpectrum = nullptr;
    QLabel *lblSpectrum = nullptr;
    QPushButton *btnPreviousSpectrum = nullptr;
    QPushButton *btnNextSpectrum = nullptr;
    QPushButton *btnPlay = nullptr;
    QPushButton *btnSaveSpectrum = nullptr;
    QTableWidget *twRecordingInfo = nullptr;

signals:
    // The chart saved a spectrum or picture; `text` says so briefly.
    void exportSaved(const QString &text);

private:
    void buildControls();
    void btnOpenRecordingClick();
    void playStep();
    void setPlaying(bool playing);
    void showInfo();
    void takeInTimeline();
    void closeRecording();

    RecordingReader m_reader;
    QString m_path;
    TimelineFigures m_figures;
    RecordedSpectrum m_spectrum;   // what the chart views
    uint64_t m_shown = 0;
    QTimer *m_follow = nullptr;
    QTimer *m_play = nullptr;
};
