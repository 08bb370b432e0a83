// The recording window: opens a recording (also one still being written, which it follows),
// shows its spectra one at a time in a chart like the main window's (zoom, read-out, peak, the
// chart's exports) in any mode the recorded dark and reference allow, steps through them with a
// slider or plays them at a multiple of the recorded pace, and lists the run's device, settings
// (as the main window shows them) and figures.
#pragma once

#include "recording/recording_reader.h"
#include "recording/recording_summary.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"

#include <QElapsedTimer>

#include <QWidget>

#include <cstdint>
#include <vector>

class ChartWidget;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

// The setting that keeps the folder a recording was last saved to or opened from.
extern const QString RecordingFolderKey;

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
    const QString &path() const { return m_path; }
    SpectrumMode playbackMode() const;
    // Seconds of the device's clock from the first spectrum to spectrum `index`.
    double spectrumSeconds(uint64_t index) const;

    // The controls, by their object names.
    QPushButton *btnOpenRecording = nullptr;
    QLabel *lblRecordingFile = nullptr;
    ChartWidget *chartRecording = nullptr;
    QSlider *sldSpectrum = nullptr;
    QLabel *lblSpectrum = nullptr;
    QPushButton *btnPreviousSpectrum = nullptr;
    QPushButton *btnNextSpectrum = nullptr;
    QPushButton *btnPlay = nullptr;
    QComboBox *cboPlaySpeed = nullptr;      // multiples of the recorded pace
    QComboBox *cboPlaybackMode = nullptr;   // the main window's modes
    QLabel *lblSpectrumTime = nullptr;      // the shown spectrum's time and number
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
    void takeInCorrections();
    void playbackModeChanged();
    void showModeAxis();
    void drawShown();

    RecordingReader m_reader;
    QString m_path;
    TimelineFigures m_figures;
    RecordedSpectrum m_spectrum;   // what the chart views
    uint64_t m_shown = 0;
    QTimer *m_follow = nullptr;
    QTimer *m_play = nullptr;
    // Per row: seconds since the first spectrum (across the clock's wrap-arounds) and number.
    std::vector<double> m_seconds;
    std::vector<uint32_t> m_numbers;
    uint32_t m_lastStamp = 0;
    // Playing: the recorded time of the spectrum shown when play began or the speed changed,
    // and the wall clock since then.
    double m_playFrom = 0.0;
    QElapsedTimer m_playClock;
    StoredSpectrum m_dark, m_reference;
    SpectrumProcessor m_processor;
};
