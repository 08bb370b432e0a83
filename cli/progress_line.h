// Progress of a long run on a terminal: spectra, rate, elapsed time and what the command adds, on
// one line of standard error rewritten each second. A run shorter than a few seconds shows none.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>

class Progress {
public:
    explicit Progress(bool enabled) : m_enabled(enabled) { m_clock.start(); }
    ~Progress() { finish(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Ends the progress line, so that what follows on standard error starts a line of its own.
    void finish();
    void show(uint64_t spectra, const QString &more = QString());

private:
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_clock;
};

bool onTerminal(FILE *stream);
