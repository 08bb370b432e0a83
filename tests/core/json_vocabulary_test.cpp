// The shared words of the command line's JSON: each shape as a script reads it.
#include "text/json_vocabulary.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// QJsonObject keeps its keys sorted, so the text does not depend on the order of the put calls and
// can be compared byte for byte.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(JsonVocabulary, EachShapeIsWrittenOneWay)
{
    using namespace json_vocabulary;
    QJsonObject o;
    putSerialNumber(o, QStringLiteral("2301001U1"));
    putDetector(o, QStringLiteral("TCD1304"), 5);
    putPixels(o, 3648);
    putPixelRange(o, 10, 99);
    putWavelengthRange(o, 200.5, 1100.0);
    // The zone is 3600 seconds ahead of UTC, so 04:20:44.123 must be written as 03:20:44.123Z.
    const QDateTime local(QDate(2026, 12, 18), QTime(4, 20, 44, 123), QTimeZone(3600));
    putStartTime(o, local);
    // An invalid time still writes its key, with null, so a script finds the same keys either way.
    putEndTime(o, QDateTime());
    putDurationSeconds(o, 1.5);
    EXPECT_EQ(compact(o), QByteArray(R"({"detector":{"code":5,"name":"TCD1304"},"durationSeconds":1.5,"endTime":null,)"
                                     R"("pixelRange":{"first":10,"last":99},"pixels":3648,"serialNumber":"2301001U1",)"
                                     R"("startTime":"2026-12-18T03:20:44.123Z","wavelengthRange":{"first":200.5,"last":1100}})"));

    // What JSON cannot hold is null, not a made-up number; an unknown detector has no name.
    QJsonObject odd;
    putWavelengthRange(odd, std::nan(""), std::numeric_limits<double>::infinity());
    putDetector(odd, QString(), 0);
    putDurationSeconds(odd, std::nan(""));
    EXPECT_EQ(compact(odd), QByteArray(R"({"detector":{"code":0,"name":null},"durationSeconds":null,)"
                                       R"("wavelengthRange":{"first":null,"last":null}})"));
}

TEST(JsonVocabulary, TimesAreUtcWhateverTheirZone)
{
    // Milliseconds always have three digits: none becomes .000 and .5 becomes .500. The third case
    // also crosses midnight, as 22:20:44 at five hours behind UTC is 03:20:44 the next day. Text
    // that is no time gives null.
    const struct {
        const char *text;
        QJsonValue expected;
    } cases[] = {
        {"2026-12-18T04:20:44.123+01:00", QStringLiteral("2026-12-18T03:20:44.123Z")},
        {"2026-12-18T03:20:44Z", QStringLiteral("2026-12-18T03:20:44.000Z")},
        {"2026-12-17T22:20:44.5-05:00", QStringLiteral("2026-12-18T03:20:44.500Z")},
        {"", QJsonValue(QJsonValue::Null)},
        {"none: being written", QJsonValue(QJsonValue::Null)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_vocabulary::utcTimeValue(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(JsonVocabulary, ANumberShownAsTextIsANumber)
{
    // Spaces around a number are ignored, but the whole text must be one: "Bench 7" stays text,
    // and so does "1,5", since a comma is no decimal sign here. Empty text does not become 0, and
    // "inf" stays text because JSON has no such number.
    const struct {
        const char *text;
        QJsonValue expected;
    } cases[] = {
        {"12.50", 12.5},
        {"49664", 49664},
        {"-3.7216341E-6", -3.7216341e-6},
        {" 7 ", 7},
        {"Bench 7", QStringLiteral("Bench 7")},
        {"", QString()},
        {"1,5", QStringLiteral("1,5")},
        {"NaN(0x7fc00001)", QStringLiteral("NaN(0x7fc00001)")},
        {"inf", QStringLiteral("inf")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json_vocabulary::numberOrText(QString::fromLatin1(c.text)), c.expected);
    }
}

} // namespace
