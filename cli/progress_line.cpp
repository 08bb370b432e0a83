/*
 * Draws the progress of a run on one line of standard error by returning to its start and writing
 * over it. show() stays silent for the first three seconds and remembers what it drew; finish()
 * then either leaves a final line or wipes it, and turns the object off.
 */
#include "progress_line.h"

#include "cli_output.h"

#include <algorithm>

#include <unistd.h>

namespace {

constexpr int ProgressAfterMs = 3000;

} // namespace

QString progressText(uint64_t spectra, std::optional<uint64_t> total, qint64 elapsedMs, const QString &more)
{
    QString text = total ? QStringLiteral("%1 of %2 spectra").arg(spectra).arg(*total) : QStringLiteral("%1 spectra").arg(spectra);
    // 251 spectra in 5000 ms give 50.2 per second. The guard avoids dividing by zero right at the
    // start, and the seconds shown are cut to whole ones, 5999 ms being 5 s.
    const double rate = elapsedMs > 0 ? double(spectra) * 1000.0 / double(elapsedMs) : 0.0;
    text += QStringLiteral(", %1 per second, %2 s").arg(rate, 0, 'f', 1).arg(elapsedMs / 1000);
    if (!more.isEmpty())
        text += QStringLiteral(", ") + more;
    return text;
}

Progress::Progress(bool enabled, std::optional<uint64_t> total) : m_enabled(enabled), m_total(total)
{
    m_clock.start();
}

void Progress::write(uint64_t spectra, const QString &more)
{
    const QByteArray line = progressText(spectra, m_total, m_clock.elapsed(), more).toLocal8Bit();
    // Padded over a longer line before it.
    std::fprintf(stderr, "\r%-*s", m_width, line.constData());
    // Grows but never shrinks, so a short line after a long one is still padded over the old text.
    m_width = std::max(m_width, int(line.size()));
    std::fflush(stderr);
}

void Progress::finish(std::optional<uint64_t> spectra)
{
    // Nothing was drawn, or finish() has run before, as when the destructor calls it again: then
    // there is nothing to end.
    if (m_shown) {
        if (onTerminal(stdout)) {
            write(spectra.value_or(m_spectra), m_more);
            std::fputc('\n', stderr);
        } else {
            std::fprintf(stderr, "\r%*s\r", m_width, "");
        }
        std::fflush(stderr);
    }
    m_shown = false;
    m_enabled = false;
}

void Progress::show(uint64_t spectra, const QString &more)
{
    if (!m_enabled || m_clock.elapsed() < ProgressAfterMs)
        return;
    m_shown = true;
    m_spectra = spectra;
    m_more = more;
    write(spectra, more);
}

bool onTerminal(FILE *stream)
{
    // A device's command beside others' has no terminal of its own.
    return !outputKept() && ::isatty(::fileno(stream)) == 1;
}
