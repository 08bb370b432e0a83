/*
 * Replaces control characters with visible escapes in one pass, after a first scan that returns
 * text without them unchanged.
 */
#include "text/shown_text.h"

#include <algorithm>

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

}  // namespace

QString escapedControls(const QString &text, LineBreaks lineBreaks)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // A carriage return is escaped even with LineBreaks::Kept, as it could overwrite a line
        // already shown.
        if (!isControl(code) || (lineBreaks == LineBreaks::Kept && (code == u'\n' || code == u'\t'))) {
            shown += c;
            continue;
        }
        switch (code) {
        case 0x1b: shown += QLatin1String("\\e"); break;
        case u'\n': shown += QLatin1String("\\n"); break;
        case u'\r': shown += QLatin1String("\\r"); break;
        case u'\t': shown += QLatin1String("\\t"); break;
        // Two hex digits are enough, as isControl accepts nothing above 0x9f: code 7 becomes \x07.
        default: shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0')); break;
        }
    }
    return shown;
}
