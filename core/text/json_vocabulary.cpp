/*
 * Builds the JSON fragments that commands share. The put functions insert one key into the
 * caller's object, replacing a value already under that key. Doubles pass through finiteOrNull and
 * times through utcTimeValue, so a value JSON cannot hold, or a time that is not valid, comes out
 * as null with its key still present. No state is kept between calls.
 */
#include "text/json_vocabulary.h"

#include <QLocale>

#include <cmath>

namespace json_vocabulary {

namespace {

QJsonValue finiteOrNull(double value)
{
    // JSON has no NaN or infinity; Qt would write them as null anyway, silently.
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

QJsonObject firstAndLast(const QJsonValue &first, const QJsonValue &last)
{
    return QJsonObject{{QStringLiteral("first"), first}, {QStringLiteral("last"), last}};
}

} // namespace

void putSerialNumber(QJsonObject &object, const QString &serial)
{
    object.insert(QStringLiteral("serialNumber"), serial);
}

// `object` is taken by value, so the caller's own object stays as it was and only the returned
// copy gains the key.
QJsonObject withSerialNumber(const QString &serial, QJsonObject object)
{
    putSerialNumber(object, serial);
    return object;
}

void putDetector(QJsonObject &object, const QString &name, int code)
{
    object.insert(QStringLiteral("detector"),
                  QJsonObject{{QStringLiteral("name"), name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name)},
                              {QStringLiteral("code"), code}});
}

void putPixels(QJsonObject &object, int pixels)
{
    object.insert(QStringLiteral("pixels"), pixels);
}

void putPixelRange(QJsonObject &object, int first, int last)
{
    object.insert(QStringLiteral("pixelRange"), firstAndLast(first, last));
}

void putWavelengthRange(QJsonObject &object, double first, double last)
{
    object.insert(QStringLiteral("wavelengthRange"), firstAndLast(finiteOrNull(first), finiteOrNull(last)));
}

void putStartTime(QJsonObject &object, const QDateTime &time)
{
    object.insert(QStringLiteral("startTime"), utcTimeValue(time));
}

void putEndTime(QJsonObject &object, const QDateTime &time)
{
    object.insert(QStringLiteral("endTime"), utcTimeValue(time));
}

void putDurationSeconds(QJsonObject &object, double seconds)
{
    object.insert(QStringLiteral("durationSeconds"), finiteOrNull(seconds));
}

QJsonValue utcTimeValue(const QDateTime &time)
{
    if (!time.isValid())
        return QJsonValue(QJsonValue::Null);
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Text that does not parse gives an invalid QDateTime and so null. Text that names no zone is read
// as local time and then shifted to UTC.
QJsonValue utcTimeValue(const QString &isoText)
{
    return utcTimeValue(QDateTime::fromString(isoText.trimmed(), Qt::ISODateWithMs));
}

// Trimming serves only the parsing: " 1.50 " becomes the number 1.5, while " n/a " comes back with
// its spaces.
QJsonValue numberOrText(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // "0x1F", "1e" and empty texts are not numbers to C's locale; "nan" and "inf" are, but not to JSON.
    if (!ok || !std::isfinite(value) || text.trimmed().isEmpty())
        return text;
    return value;
}

} // namespace json_vocabulary
