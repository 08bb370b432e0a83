// Progress of a long run on a terminal: spectra (of the total when known), rate, elapsed time and
// what the command adds, on one line of standard error rewritten each second. A run shorter than
// a few seconds shows none. At the end the line shows the final count and stays when standard
// output is the terminal too; when standard output goes elsewhere it is erased, so that the
// terminal keeps only what the command printed there.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <optional>

class Progress {
public:
    // `total`: the spectra the run will take; none for a run until interrupted.
    Progress(bool enabled, std::optional<uint64_t> total = std::nullopt);
    ~Progress() { finish(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Ends the progress line, so that what follows on standard error starts a line of its own.
    // `spectra`: the final count, shown in place of the last one shown.
    void finish(std::optional<uint64_t> spectra = std::nullopt);
    void show(uint64_t spectra, const QString &more = QString());

private:
    void write(uint64_t spectra, const QString &more);

    bool m_enabled;
    bool m_shown = false;
    std::optional<uint64_t> m_total;
    uint64_t m_spectra = 0;
    QString m_more;
    int m_width = 0;   // of the line last written, to blank it out
    QElapsedTimer m_clock;
};

// The text of a progress line: "251 of 300 spectra, 50.2 per second, 5 s, <more>".
QString progressText(uint64_t spectra, std::optional<uint64_t> total, qint64 elapsedMs, const QString &more);

bool onTerminal(FILE *stream);
