#include "progress_line.h"

#include <unistd.h>

namespace {

constexpr int ProgressAfterMs = 3000;

} // namespace

void Progress::finish()
{
    if (m_shown)
        std::fputc('\n', stderr);
    m_shown = false;
    m_enabled = false;
}

void Progress::show(uint64_t spectra, const QString &more)
{
    const qint64 elapsed = m_clock.elapsed();
    if (!m_enabled || elapsed < ProgressAfterMs)
        return;
    m_shown = true;
    std::fprintf(stderr, "\r%llu spectra, %.1f per second, %lld s%s   ", static_cast<unsigned long long>(spectra),
                 double(spectra) * 1000.0 / double(elapsed), static_cast<long long>(elapsed / 1000),
                 more.isEmpty() ? "" : (QStringLiteral(", ") + more).toLocal8Bit().constData());
    std::fflush(stderr);
}

bool onTerminal(FILE *stream)
{
    return ::isatty(::fileno(stream)) == 1;
}
