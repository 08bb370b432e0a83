// The words every command's JSON shares, each written by one function, so that a device, a
// pixel range or a time reads the same in `info`, `measure`, `show`, the results and a report.
// Each function puts its key and value into an object; numbers stay numbers, times are UTC.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace json_vocabulary {

// "serialNumber": "1234567890"
void putSerialNumber(QJsonObject &object, const QString &serial);
// `object` with its serialNumber put in.
QJsonObject withSerialNumber(const QString &serial, QJsonObject object);
// "detector": {"name": "...", "code": 5}; an unknown name is null.
void putDetector(QJsonObject &object, const QString &name, int code);
// "pixels": 3648, the device's pixel count.
void putPixels(QJsonObject &object, int pixels);
// "pixelRange": {"first": 0, "last": 3647}, both included.
void putPixelRange(QJsonObject &object, int first, int last);
// "wavelengthRange": {"first": 200.0, "last": 1100.0}, in nm, the first and last pixel's.
void putWavelengthRange(QJsonObject &object, double first, double last);
// "startTime" / "endTime": "2026-12-18T03:20:44.123Z"; null when the time is not known.
void putStartTime(QJsonObject &object, const QDateTime &time);
void putEndTime(QJsonObject &object, const QDateTime &time);
// "durationSeconds": 12.5
void putDurationSeconds(QJsonObject &object, double seconds);

// A time as those keys hold it: UTC, ISO 8601 with milliseconds and "Z"; null when invalid.
QJsonValue utcTimeValue(const QDateTime &time);
// A time read from text that names its zone (or is UTC), as utcTimeValue writes it.
QJsonValue utcTimeValue(const QString &isoText);

// A value shown as text that is a number (a record field, a setting): the number; any other
// text stays text.
QJsonValue numberOrText(const QString &text);

} // namespace json_vocabulary
