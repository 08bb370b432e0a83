// What the main window does with the live spectrum beyond showing its counts: the stored dark
// and reference and their taking, the mode the spectrum is shown in, the held traces, and the
// lines found on it. No widgets: the window shows this state and forwards the operator's actions.
#pragma once

#include "chart_widget.h"
#include "spectrum/peak_finder.h"
#include "recording/recording_layout.h"
#include "session/spectrum_listener.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"
#include "spectrum/stored_spectrum_taking.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class DeviceSession;

enum class StoredKind { Dark, Reference };
QString storedKindName(StoredKind kind);   // "dark", "reference"

// A spectrum kept to compare with: its raw counts, and what the mode makes of them.
struct HeldTrace {
    std::vector<double> x, counts, shown;
    std::vector<uint8_t> saturated;
    std::size_t firstPixel = 0;
    SpectrumConditions conditions;
    QColor colour;
    QString label;   // time and settings

    SeriesView rawView() const;
    SeriesView shownView() const;
};

class LiveSpectrumTools : public SpectrumListener {
public:
    static constexpr std::size_t MostHeldTraces = 8;

    explicit LiveSpectrumTools(DeviceSession &session);

    // Mode
    SpectrumMode mode() const { return m_mode; }
    void setMode(SpectrumMode mode);
    // Why the mode shows nothing for the spectrum shown last; empty when it applies.
    QString unavailableReason() const;

    // The newest raw spectrum (a view the session keeps until its next hand-over) in the mode.
    SeriesView present(const SeriesView &raw, const std::optional<MeasurementSettings> &settings);
    // The last raw spectrum again, after the mode, the dark or the reference changed.
    SeriesView presentAgain();
    const SeriesView &shown() const { return m_shown; }

    // Dark and reference
    const StoredSpectrum &stored(StoredKind kind) const;
    void setStored(StoredKind kind, StoredSpectrum spectrum);
    void clearStored(StoredKind kind);
    // Uses the spectrum for the settings of the live spectrum, though taken at others.
    void confirmStored(StoredKind kind);
    bool storedMismatched(StoredKind kind) const;

    // Taking: the next `count` spectra the session fetches are averaged into `kind`. `finished`
    // is called once they are in, or when the taking ends early (finishTaking). Spectra fetched
    // before `notBeforeHostTime` (the computer's clock, ns since 1970 UTC) are left out: those
    // that were integrating while the light was switched off.
    void beginTaking(StoredKind kind, int count, std::function<void()> finished, int64_t notBeforeHostTime = 0);
    bool isTaking() const { return m_taking.has_value(); }
    StoredKind takingKind() const { return m_taking ? m_taking->kind : StoredKind::Dark; }
    int takingCount() const { return m_taking ? m_taking->count : 0; }
    int takenSoFar() const { return m_take.taken(); }
    // Stores what was averaged so far (nothing, when none came) and ends the taking.
    void finishTaking();
    // Whether the last taking stored a spectrum, and putting back the one it replaced: the
    // operator refused what it took.
    bool tookSpectrum() const { return m_replaced.has_value(); }
    void undoTaking();
    void spectrumFetched(const FetchedSpectrum &spectrum) override;

    // The status bar's text: what is stored, what is being taken, and what does not fit.
    QString statusText() const;

    // Held traces: a copy of the spectrum shown; false when MostHeldTraces are held already or
    // nothing is shown.
    bool holdTrace(const QDateTime &time);
    void removeHeldTrace(std::size_t index);
    void clearHeldTraces();
    const std::vector<HeldTrace> &heldTraces() const { return m_held; }
    std::vector<ChartOverlay> overlays() const;
    // Counts every change of the held traces or of what they show: the chart is handed them again.
    unsigned heldGeneration() const { return m_heldGeneration; }

    // The dark and reference the mode uses, for a recording's header to keep.
    void describeCorrections(RecordingHeader &header) const;

    // Peak list
    void setPeakSearch(const PeakSearch &search) { m_peakSearch = search; }
    const PeakSearch &peakSearch() const { return m_peakSearch; }
    // The lines of the spectrum shown.
    std::vector<PeakMeasurement> findShownPeaks() const;

private:
    void restore();
    void processHeld();
    SpectrumConditions liveConditions() const;

    DeviceSession &m_session;
    SpectrumMode m_mode = SpectrumMode::Counts;
    StoredSpectrum m_dark, m_reference;
    SpectrumProcessor m_processor;
    SpectrumProcessor m_heldProcessor;
    SeriesView m_raw;
    SeriesView m_shown;
    std::optional<MeasurementSettings> m_rawSettings;

    struct Taking {
        StoredKind kind;
        int count;
        std::function<void()> finished;
        int64_t notBeforeHostTime;
    };
    std::optional<Taking> m_taking;
    // What the last taking replaced, until the next one.
    std::optional<std::pair<StoredKind, StoredSpectrum>> m_replaced;
    StoredSpectrumTaking m_take;

    std::vector<HeldTrace> m_held;
    unsigned m_heldGeneration = 0;
    PeakSearch m_peakSearch{0.0, 0.05, 1.0};
};
