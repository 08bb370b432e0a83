/*
 * Records each text and then blocks in a nested event loop until a random timer ends it. Messages
 * handled in that loop may show further texts, so show() can re-enter itself, and the stack and
 * depth follow the nesting. The constructor installs the sink and the destructor puts the previous
 * one back.
 */
#include "modal_message_sink.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace {
constexpr int RecentTexts = 64;
}

ModalMessageSink::ModalMessageSink(uint64_t seed, int maximumLoopMilliseconds)
    : m_random(seed), m_maximumLoopMilliseconds(maximumLoopMilliseconds)
{
    m_previous = setMessageSink([this](const QString &text) { show(text); });
}

ModalMessageSink::~ModalMessageSink()
{
    setMessageSink(std::move(m_previous));
}

QStringList ModalMessageSink::textsSince(long long shownBefore) const
{
    // With 100 texts shown and shownBefore at 30, 70 are wanted but only the 64 kept ones come
    // back.
    const long long count = std::min<long long>(m_shown - shownBefore, m_recent.size());
    return m_recent.mid(m_recent.size() - int(count));
}

void ModalMessageSink::show(const QString &text)
{
    ++m_shown;
    if (text.isEmpty())
        ++m_emptyTexts;
    // Counted by form: quoted texts and numbers stand for any.
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    static const QRegularExpression number(QStringLiteral("-?[0-9]+"));
    ++m_textCounts[QString(text).replace(quoted, QStringLiteral("'…'")).replace(number, QStringLiteral("N"))];
    m_recent.append(text);
    if (m_recent.size() > RecentTexts)
        m_recent.removeFirst();

    m_stack.append(text);
    ++m_depth;
    if (m_depth > m_maximumDepth) {
        m_maximumDepth = m_depth;
        m_deepestStack = m_stack;
    }
    // The operator reads the box for a moment; meanwhile the window keeps handling what arrives.
    QEventLoop loop;
    QTimer::singleShot(std::uniform_int_distribution<int>(0, m_maximumLoopMilliseconds)(m_random), &loop,
                       &QEventLoop::quit);
    loop.exec();
    --m_depth;
    // Boxes opened inside the loop have returned by now, so the last entry is this one's.
    m_stack.removeLast();
}
