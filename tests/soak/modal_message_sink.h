// Stands in for the modal message box while installed: it records the text and runs a nested
// event loop for a few random milliseconds, so that messages posted by the device library are
// handled inside it as they would be under a real box. It tracks how deeply boxes nest.
#pragma once

#include "message_box.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <random>

class ModalMessageSink {
public:
    ModalMessageSink(uint64_t seed, int maximumLoopMilliseconds);
    ~ModalMessageSink();
    ModalMessageSink(const ModalMessageSink &) = delete;
    ModalMessageSink &operator=(const ModalMessageSink &) = delete;

    long long shown() const { return m_shown; }
    int depth() const { return m_depth; }
    int maximumDepth() const { return m_maximumDepth; }
    // The texts of the boxes open when the deepest nesting was reached, outermost first.
    const QStringList &deepestStack() const { return m_deepestStack; }
    // How often each form of text was shown: quoted texts as '…', numbers as N.
    const std::map<QString, long long> &textCounts() const { return m_textCounts; }
    long long emptyTexts() const { return m_emptyTexts; }
    // The texts shown after the first `shownBefore` (at most the last 64).
    QStringList textsSince(long long shownBefore) const;

private:
    void show(const QString &text);

    std::mt19937_64 m_random;
    int m_maximumLoopMilliseconds;
    MessageSink m_previous;
    long long m_shown = 0;
    int m_depth = 0;
    int m_maximumDepth = 0;
    QStringList m_stack;
    QStringList m_deepestStack;
    QStringList m_recent;   // the last texts, for textsSince
    std::map<QString, long long> m_textCounts;
    long long m_emptyTexts = 0;
};
