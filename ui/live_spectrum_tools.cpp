/*
 * Turns the newest raw spectrum into what the chart draws, using the mode and the stored dark and
 * reference. Spectra come in two ways: present takes one for display, and spectrumFetched averages
 * those wanted for a new dark or reference. The live spectrum is kept as a view of memory held
 * elsewhere, while held traces own copies. A change of mode or stored spectrum reprocesses the
 * held traces at once, but the live one only when presentAgain is called. Changes to the held
 * traces raise m_heldGeneration.
 */
#include "live_spectrum_tools.h"

#include "session/device_session.h"
#include "session/system_clock.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Apart from the live line's black and the saturated red, and from each other.
const std::array<QColor, LiveSpectrumTools::MostHeldTraces> HeldColours = {
    QColor(0, 90, 220), QColor(0, 150, 60), QColor(230, 120, 0), QColor(140, 60, 200),
    QColor(0, 160, 170), QColor(150, 90, 40), QColor(210, 0, 150), QColor(120, 130, 0)};

// holdTrace asks with at most seven traces held, and there are eight different colours, so one is
// free. Removing a trace frees its colour for the next.
QColor freeColour(const std::vector<HeldTrace> &held)
{
    for (const QColor &colour : HeldColours)
        if (std::none_of(held.begin(), held.end(), [&](const HeldTrace &t) { return t.colour == colour; }))
            return colour;
    return HeldColours[0];
}

} // namespace

QString storedKindName(StoredKind kind)
{
    return kind == StoredKind::Dark ? QStringLiteral("dark") : QStringLiteral("reference");
}

SeriesView HeldTrace::rawView() const
{
    return {x.data(), counts.data(), saturated.data(), counts.size(), firstPixel};
}

SeriesView HeldTrace::shownView() const
{
    // Before processHeld has filled shown it is empty, and the smaller size then gives a view of
    // no points.
    return {x.data(), shown.data(), saturated.data(), std::min(shown.size(), x.size()), firstPixel};
}

LiveSpectrumTools::LiveSpectrumTools(DeviceSession &session)
    : m_session(session)
{
}

void LiveSpectrumTools::setMode(SpectrumMode mode)
{
    // Only the held traces follow here; the caller has presentAgain redo the live spectrum.
    m_mode = mode;
    processHeld();
}

SpectrumConditions LiveSpectrumTools::liveConditions() const
{
    // The settings that came with the shown spectrum go first, since the session may have accepted
    // others since. Without either, default conditions are compared.
    if (m_rawSettings)
        return conditionsOf(*m_rawSettings);
    const MeasurementSettings *accepted = m_session.acceptedSettings();
    return accepted ? conditionsOf(*accepted) : SpectrumConditions{};
}

QString LiveSpectrumTools::unavailableReason() const
{
    return modeUnavailableReason(m_mode, m_dark, m_reference, liveConditions());
}

SeriesView LiveSpectrumTools::present(const SeriesView &raw, const std::optional<MeasurementSettings> &settings)
{
    m_raw = raw;
    m_rawSettings = settings;
    return presentAgain();
}

// Counts are passed through as the same view, with no check of dark or reference. The other modes
// are checked first, and a reason against them leaves an empty view.
SeriesView LiveSpectrumTools::presentAgain()
{
    if (m_mode == SpectrumMode::Counts)
        m_shown = m_raw;
    else if (!unavailableReason().isEmpty())
        m_shown = {};   // nothing rather than values corrected with what does not fit
    else
        m_shown = m_processor.process(m_raw, m_mode);
    return m_shown;
}

const StoredSpectrum &LiveSpectrumTools::stored(StoredKind kind) const
{
    return kind == StoredKind::Dark ? m_dark : m_reference;
}

void LiveSpectrumTools::setStored(StoredKind kind, StoredSpectrum spectrum)
{
    (kind == StoredKind::Dark ? m_dark : m_reference) = std::move(spectrum);
    // The processor gets the stored spectra handed to it, so a change has to go through restore to
    // have effect.
    restore();
}

void LiveSpectrumTools::clearStored(StoredKind kind)
{
    setStored(kind, StoredSpectrum{});
}

void LiveSpectrumTools::confirmStored(StoredKind kind)
{
    // Only the conditions it is confirmed for are recorded; the counts stay as taken. With nothing
    // stored there is nothing to confirm.
    StoredSpectrum &spectrum = kind == StoredKind::Dark ? m_dark : m_reference;
    if (!spectrum.empty())
        spectrum.confirmedFor = liveConditions();
    processHeld();
}

bool LiveSpectrumTools::storedMismatched(StoredKind kind) const
{
    const StoredSpectrum &spectrum = stored(kind);
    return !spectrum.empty() && !spectrum.fits(liveConditions());
}

void LiveSpectrumTools::restore()
{
    m_processor.setStored(m_dark, m_reference);
    processHeld();
}

void LiveSpectrumTools::beginTaking(StoredKind kind, int count, std::function<void()> finished, int64_t notBeforeHostTime)
{
    // A count of 0 or less still takes one spectrum. A taking already under way is replaced, and
    // its finished is not called.
    m_taking = Taking{kind, std::max(1, count), std::move(finished), notBeforeHostTime};
    m_take.begin(m_taking->count);
}

void LiveSpectrumTools::spectrumFetched(const FetchedSpectrum &spectrum)
{
    // With a limit of 1000, a spectrum stamped 999 is passed over and one stamped 1000 counts.
    if (!m_taking || spectrum.hostTime < m_taking->notBeforeHostTime)
        return;
    // A spectrum of another range (the settings changed meanwhile) is left out.
    if (m_take.add(spectrum.values, spectrum.saturated, spectrum.count, spectrum.firstPixel, spectrum.settings))
        finishTaking();
}

void LiveSpectrumTools::finishTaking()
{
    if (!m_taking)
        return;
    // Moved out and reset first, so isTaking is already false when finished runs and that callback
    // may begin the next taking.
    const Taking taking = std::move(*m_taking);
    m_taking.reset();
    const bool any = m_take.taken() > 0;
    StoredSpectrum mean = m_take.finish(m_session.device().Wavelengths, localDateTime());
    m_replaced.reset();
    if (any) {
        // The old spectrum is copied before setStored overwrites it. An empty one is kept as well,
        // so that undoing a first taking leaves nothing stored again.
        m_replaced.emplace(taking.kind, stored(taking.kind));
        setStored(taking.kind, std::move(mean));
    }
    // Called last, when the new spectrum is stored and undoTaking can already put the old one
    // back.
    if (taking.finished)
        taking.finished();
}

void LiveSpectrumTools::undoTaking()
{
    if (!m_replaced)
        return;
    auto [kind, spectrum] = std::move(*m_replaced);
    // Cleared so that a second undo does nothing and tookSpectrum answers false.
    m_replaced.reset();
    setStored(kind, std::move(spectrum));
}

QString LiveSpectrumTools::statusText() const
{
    // While a taking runs its progress replaces the list of stored spectra.
    if (m_taking)
        return QStringLiteral("Taking %1: %2 of %3")
            .arg(storedKindName(m_taking->kind))
            .arg(m_take.taken())
            .arg(m_taking->count);
    QStringList parts;
    for (StoredKind kind : {StoredKind::Dark, StoredKind::Reference}) {
        const StoredSpectrum &spectrum = stored(kind);
        const QString name = kind == StoredKind::Dark ? QStringLiteral("Dark") : QStringLiteral("Ref.");
        if (spectrum.empty())
            continue;
        // A dark averaged from 16 spectra reads "Dark: 16 x 14:05:09"; a reference follows after a
        // semicolon.
        QString part = QStringLiteral("%1: %2 x %3").arg(name).arg(spectrum.spectra).arg(spectrum.taken.toString(QStringLiteral("HH:mm:ss")));
        if (storedMismatched(kind))
            part += QStringLiteral(" (other settings!)");
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

bool LiveSpectrumTools::holdTrace(const QDateTime &time)
{
    if (m_held.size() >= MostHeldTraces || m_raw.count == 0)
        return false;
    HeldTrace trace;
    // Copied, because m_raw points to memory that the session reuses at its next hand-over.
    trace.x.assign(m_raw.x, m_raw.x + m_raw.count);
    trace.counts.assign(m_raw.y, m_raw.y + m_raw.count);
    trace.saturated.resize(m_raw.count);
    for (std::size_t i = 0; i < m_raw.count; ++i)
        trace.saturated[i] = m_raw.isSaturated(i) ? 1 : 0;
    trace.firstPixel = m_raw.firstPixel;
    trace.conditions = liveConditions();
    // Chosen before the trace joins m_held, so it is compared with the other traces only.
    trace.colour = freeColour(m_held);
    // For 20 ms and 4 averages the label reads "14:05:09, 20 ms, 4 av.".
    trace.label = QStringLiteral("%1, %2 ms, %3 av.")
                      .arg(time.toString(QStringLiteral("HH:mm:ss")),
                           QLocale().toString(double(trace.conditions.integrationTime), 'g', 7))
                      .arg(trace.conditions.averages);
    m_held.push_back(std::move(trace));
    // Fills the new trace's shown values, which are empty until now, and raises the generation.
    processHeld();
    return true;
}

void LiveSpectrumTools::removeHeldTrace(std::size_t index)
{
    // Later traces move down by one index. An index past the end removes nothing, though the
    // generation rises all the same.
    if (index < m_held.size())
        m_held.erase(m_held.begin() + std::ptrdiff_t(index));
    ++m_heldGeneration;
}

void LiveSpectrumTools::clearHeldTraces()
{
    m_held.clear();
    ++m_heldGeneration;
}

void LiveSpectrumTools::processHeld()
{
    m_heldProcessor.setStored(m_dark, m_reference);
    for (HeldTrace &trace : m_held) {
        // Corrected with what fits the settings the trace was measured at, or all gaps. Always
        // as long as the trace, so that the chart's view of it stays where it was.
        trace.shown.resize(trace.counts.size());
        // Each trace is judged by its own conditions, so one may be all gaps while its neighbour
        // is corrected. Counts need no dark or reference and skip the check.
        if (m_mode != SpectrumMode::Counts && !modeUnavailableReason(m_mode, m_dark, m_reference, trace.conditions).isEmpty()) {
            std::fill(trace.shown.begin(), trace.shown.end(), std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        const SeriesView shown = m_heldProcessor.process(trace.rawView(), m_mode);
        // Copied into the trace, which thereby owns its values and does not depend on the view the
        // processor returned.
        std::copy(shown.y, shown.y + std::min(shown.count, trace.shown.size()), trace.shown.begin());
    }
    ++m_heldGeneration;
}

// The overlays hold views into the vectors of m_held, so they have to be fetched again whenever
// heldGeneration has changed.
std::vector<ChartOverlay> LiveSpectrumTools::overlays() const
{
    std::vector<ChartOverlay> result;
    for (const HeldTrace &trace : m_held)
        result.push_back({trace.shownView(), trace.colour, trace.label});
    return result;
}

void LiveSpectrumTools::describeCorrections(RecordingHeader &header) const
{
    // Runs only for a spectrum that is stored; the header's entry for an empty one is left as the
    // caller passed it.
    const auto describe = [](const StoredSpectrum &spectrum, RecordedCorrection &into) {
        into.counts = spectrum.values;
        into.firstPixel = uint16_t(spectrum.firstPixel);
        into.spectra = spectrum.spectra;
        into.taken = spectrum.taken.toString(Qt::ISODateWithMs);
    };
    // Whatever the mode on screen: a run watched in counts is played back corrected all the same.
    if (!m_dark.empty())
        describe(m_dark, header.dark);
    if (!m_reference.empty())
        describe(m_reference, header.reference);
}

std::vector<PeakMeasurement> LiveSpectrumTools::findShownPeaks() const
{
    // Searches the values as the mode shows them, not the raw counts; a mode that does not apply
    // gives it an empty view.
    return findPeaks(m_shown, m_peakSearch);
}
