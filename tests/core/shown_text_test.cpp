// Control characters from a device or a file, as the program shows them.
#include "text/shown_text.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

TEST(ShownText, ControlCharactersAreEscapedAndTheRestKept)
{
    struct Case {
        QString text;
        QString escaped;   // every control escaped
        QString kept;      // line feeds and tabs kept
    };
    const Case cases[] = {
        {QStringLiteral("Bench 7"), QStringLiteral("Bench 7"), QStringLiteral("Bench 7")},
        {QStringLiteral("日本語 µ"), QStringLiteral("日本語 µ"), QStringLiteral("日本語 µ")},
        {QStringLiteral("Bench 7\x1b[8m"), QStringLiteral("Bench 7\\e[8m"), QStringLiteral("Bench 7\\e[8m")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a\\r\\nb\\tc"), QStringLiteral("a\\r\nb\tc")},
        {QStringLiteral("bell\x07"), QStringLiteral("bell\\x07"), QStringLiteral("bell\\x07")},
        {QString(QChar(0)) + QChar(0x7f) + QChar(0x9b), QStringLiteral("\\x00\\x7f\\x9b"), QStringLiteral("\\x00\\x7f\\x9b")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(escapedControls(c.text), c.escaped);
        EXPECT_EQ(escapedControls(c.text, LineBreaks::Kept), c.kept);
    }
}
