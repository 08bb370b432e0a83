/*
 * Turns a parameter record into JSON text and JSON text back into a record. Both directions walk
 * the same table of members, so they agree on names, array shapes and offsets, and what one side
 * writes specially, such as NaN or trailing NULs, the other knows how to restore. Reading first
 * settles that the text is of the right format, then sizes the record, and lets Reader fill it
 * while problems are collected. The value formatting also serves comparisons that need exact
 * texts.
 */
#include "parameters/record_json.h"

#include "mx7730.h"
#include "parameters/record_paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using parameter_fields::Storage;
using record_paths::RecordField;
using record_paths::RecordMember;

const QString FormatName = QStringLiteral("mx7730 parameter record");
constexpr int FormatVersion = 1;
constexpr int ValuesPerLine = 8;
constexpr int MostProblemsNamed = 10;

// Shortest decimal text from which the same type reads back the same value. to_chars writes no
// terminating NUL, so the length comes from the returned pointer; 64 characters are ample for a
// float or a double.
template <class T>
QByteArray shortestText(T value)
{
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, end - text);
}

template <class T>
T bitsOf(const uint8_t *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Integers are little-endian in the record, whatever the host.
int64_t loadInteger(Storage storage, const uint8_t *at)
{
    // Starts at the highest byte, so 0x34 0x12 becomes 0x1234. An I16 is then narrowed to bring
    // back its sign: 0xff 0xff is 65535 as bits and -1 as a value.
    uint32_t bits = 0;
    for (int i = parameter_fields::storageWidth(storage) - 1; i >= 0; --i)
        bits = bits << 8 | at[i];
    return storage == Storage::I16 ? int64_t(int16_t(uint16_t(bits))) : int64_t(bits);
}

// The counterpart of loadInteger. Casting to unsigned first gives a negative value its two's
// complement bits: -2 in an I16 is written as 0xfe 0xff.
void storeInteger(Storage storage, int64_t value, uint8_t *at)
{
    for (int i = 0; i < parameter_fields::storageWidth(storage); ++i)
        at[i] = uint8_t(uint64_t(value) >> (8 * i));
}

QByteArray hexDigits(uint64_t bits, int digits)
{
    return QByteArray::number(qulonglong(bits), 16).rightJustified(digits, '0');
}

// A float as JSON: the shortest text that reads back to the same bits through a double, since
// that is what a JSON reader delivers.
QByteArray floatText(Storage storage, const uint8_t *at)
{
    const bool single = storage == Storage::F32;
    const double value = single ? double(bitsOf<float>(at)) : bitsOf<double>(at);
    // JSON has no NaN, so it goes out as a string holding its bits. They are taken from the record
    // and not from value, since converting a NaN to double need not keep its bits.
    if (std::isnan(value))
        return "\"NaN(0x" + (single ? hexDigits(bitsOf<uint32_t>(at), 8) : hexDigits(bitsOf<uint64_t>(at), 16)) + ")\"";
    if (std::isinf(value))
        return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    // A JSON reader may keep an integral number as an integer, which has no negative zero.
    if (value == 0 && std::signbit(value))
        return "\"-0.0\"";
    QByteArray text = single ? shortestText(bitsOf<float>(at)) : shortestText(value);
    if (single) {
        // The shortest text of a single, read as a double and rounded to a single, is that
        // single again nearly always; where the double rounding differs, the double's digits.
        double read = 0;
        std::from_chars(text.constData(), text.constData() + text.size(), read);
        const float back = float(read);
        if (std::memcmp(&back, at, sizeof back) != 0)
            text = shortestText(value);
    }
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

// A string of Latin-1 characters, ASCII in the file: quotes, backslashes, control characters
// and everything above 0x7e escaped.
QByteArray quoted(const QByteArray &characters)
{
    QByteArray text = "\"";
    for (const char c : characters) {
        const auto byte = uint8_t(c);
        if (c == '"' || c == '\\')
            text += '\\' + QByteArray(1, c);
        else if (byte < 0x20 || byte > 0x7e)
            text += "\\u00" + hexDigits(byte, 2);
        else
            text += c;
    }
    return text + '"';
}

// The characters of a name field, its trailing NULs left off (the reader puts them back).
QByteArray nameCharacters(const RecordField &field, const uint8_t *record)
{
    const char *at = reinterpret_cast<const char *>(record + field.field.offset);
    qsizetype length = field.field.count;
    while (length > 0 && at[length - 1] == 0)
        --length;
    return QByteArray(at, length);
}

QByteArray valueText(const RecordField &field, const uint8_t *record)
{
    const Storage storage = field.field.storage;
    const uint8_t *at = record + field.field.offset;
    switch (storage) {
    case Storage::Chars:
        return quoted(nameCharacters(field, record));
    case Storage::F32:
    case Storage::F64:
        return floatText(storage, at);
    default:
        return QByteArray::number(qlonglong(loadInteger(storage, at)));
    }
}

QByteArray memberText(const RecordMember &member, const uint8_t *record)
{
    const std::vector<RecordField> &fields = record_paths::recordFields();
    // The shape is in rows and columns: no rows means a single value, rows without columns a list,
    // and both a matrix stored row after row from firstField.
    if (member.rows == 0)
        return valueText(fields[member.firstField], record);
    const auto list = [&](std::size_t first, int count, const QByteArray &indent) {
        QByteArray text = "[";
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ',';
            // Up to ValuesPerLine entries stay on one line. With 20 entries, breaks come before
            // entries 0, 8 and 16 and before the closing bracket.
            if (count > ValuesPerLine && i % ValuesPerLine == 0)
                text += '\n' + indent + "  ";
            else if (i > 0)
                text += ' ';
            text += valueText(fields[first + std::size_t(i)], record);
        }
        if (count > ValuesPerLine)
            text += '\n' + indent;
        return text + ']';
    };
    if (member.columns == 0)
        return list(member.firstField, member.rows, "    ");
    QByteArray text = "[";
    for (int row = 0; row < member.rows; ++row)
        text += (row > 0 ? ",\n      " : "\n      ")
                + list(member.firstField + std::size_t(row * member.columns), member.columns, "      ");
    return text + "\n    ]";
}

// The reader's side: each value checked against its field, problems collected.
class Reader {
public:
    // Keeps a reference and writes straight to the field offsets without a bounds check, so the
    // record must already have its full size and must outlive the reader.
    explicit Reader(std::vector<uint8_t> &record) : m_record(record) {}

    // Problems are gathered here instead of thrown, so one pass can report several. A refused
    // value leaves its field's bytes unchanged.
    QStringList problems;

    // Takes the value apart in the shape in which memberText wrote it. An array of the wrong
    // length is reported once by array() and none of its entries are read, since they could not be
    // matched to fields reliably.
    void member(const RecordMember &member, const QJsonValue &value)
    {
        const std::vector<RecordField> &fields = record_paths::recordFields();
        if (member.rows == 0) {
            field(fields[member.firstField], value);
            return;
        }
        const QJsonArray rows = array(member.path, value, member.rows);
        if (rows.size() != member.rows)
            return;
        for (int row = 0; row < member.rows; ++row) {
            // A list has 0 columns, so max makes each row step one field: entry 5 is firstField +
            // 5. In a matrix of 4 columns, row 5 starts at firstField + 20.
            const std::size_t first = member.firstField + std::size_t(row * std::max(member.columns, 1));
            if (member.columns == 0) {
                field(fields[first], rows[row]);
                continue;
            }
            const QString rowPath = member.path + QStringLiteral("[%1]").arg(row);
            const QJsonArray columns = array(rowPath, rows[row], member.columns);
            for (int column = 0; column < columns.size() && columns.size() == member.columns; ++column)
                field(fields[first + std::size_t(column)], columns[column]);
        }
    }

private:
    // A wrong length is reported, yet the entries are still returned, so the caller has to compare
    // the size before using them.
    QJsonArray array(const QString &path, const QJsonValue &value, int length)
    {
        if (!value.isArray()) {
            problems << QStringLiteral("%1: expected an array of %2 values").arg(path).arg(length);
            return {};
        }
        const QJsonArray entries = value.toArray();
        if (entries.size() != length)
            problems << QStringLiteral("%1: %2 values, expected %3").arg(path).arg(entries.size()).arg(length);
        return entries;
    }

    void field(const RecordField &field, const QJsonValue &value)
    {
        uint8_t *at = m_record.data() + field.field.offset;
        switch (field.field.storage) {
        case Storage::Chars:
            name(field, value, at);
            break;
        case Storage::F32:
        case Storage::F64:
            floating(field, value, at);
            break;
        default:
            integer(field, value, at);
            break;
        }
    }

    void name(const RecordField &field, const QJsonValue &value, uint8_t *at)
    {
        if (!value.isString()) {
            problems << QStringLiteral("%1: expected a string").arg(field.path);
            return;
        }
        const QString text = value.toString();
        for (const QChar c : text) {
            if (c.unicode() > 0xff) {
                problems << QStringLiteral("%1: '%2' is not a Latin-1 character").arg(field.path, c);
                return;
            }
        }
        if (text.size() > field.field.count) {
            problems << QStringLiteral("%1: %2 characters, at most %3").arg(field.path).arg(text.size()).arg(field.field.count);
            return;
        }
        const QByteArray characters = text.toLatin1();
        // Clearing first puts back the trailing NULs that nameCharacters left off: "AB" in a field
        // of 8 ends in six NULs. A name of the full length has none.
        std::memset(at, 0, std::size_t(field.field.count));
        std::memcpy(at, characters.constData(), std::size_t(characters.size()));
    }

    void integer(const RecordField &field, const QJsonValue &value, uint8_t *at)
    {
        if (!value.isDouble()) {
            problems << QStringLiteral("%1: expected an integer").arg(field.path);
            return;
        }
        const Storage storage = field.field.storage;
        const double number = value.toDouble();
        // The range follows from the width: U8 takes 0 to 255, I16 takes -32768 to 32767. A double
        // holds integers of up to 32 bits exactly, so the comparisons lose nothing.
        const int bits = 8 * parameter_fields::storageWidth(storage);
        const double minimum = storage == Storage::I16 ? -std::ldexp(1.0, bits - 1) : 0.0;
        const double maximum = storage == Storage::I16 ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
        if (std::floor(number) != number) {
            problems << QStringLiteral("%1: %2 is not an integer").arg(field.path, QString::fromLatin1(shortestText(number)));
            return;
        }
        if (number < minimum || number > maximum) {
            problems << QStringLiteral("%1: %2 is out of range (%3 to %4)")
                            .arg(field.path, QString::fromLatin1(shortestText(number)))
                            .arg(qlonglong(minimum))
                            .arg(qlonglong(maximum));
            return;
        }
        storeInteger(storage, int64_t(number), at);
    }

    void floating(const RecordField &field, const QJsonValue &value, uint8_t *at)
    {
        const bool single = field.field.storage == Storage::F32;
        if (value.isString()) {
            special(field, value.toString(), single, at);
            return;
        }
        if (!value.isDouble()) {
            problems << QStringLiteral("%1: expected a number").arg(field.path);
            return;
        }
        const double number = value.toDouble();
        if (!single) {
            // A number beyond a double's range, which a reader may deliver as infinity.
            if (std::isinf(number)) {
                problems << QStringLiteral("%1: the number is out of range of a double").arg(field.path);
                return;
            }
            std::memcpy(at, &number, sizeof number);
            return;
        }
        // A double too large for a single becomes infinity here, as 1e39 does, and is refused.
        // Excess precision is simply rounded away, so 0.1 is stored as the nearest single.
        const auto rounded = float(number);
        if (std::isinf(rounded)) {
            problems << QStringLiteral("%1: %2 is out of range of a single (at most %3)")
                            .arg(field.path, QString::fromLatin1(shortestText(number)),
                                 QString::fromLatin1(shortestText(std::numeric_limits<float>::max())));
            return;
        }
        std::memcpy(at, &rounded, sizeof rounded);
    }

    // "Infinity", "-Infinity", "NaN" and "NaN(0x<bits>)".
    void special(const RecordField &field, const QString &text, bool single, uint8_t *at)
    {
        const int digits = single ? 8 : 16;
        uint64_t bits = 0;
        bool ok = true;
        if (text == QLatin1String("Infinity") || text == QLatin1String("-Infinity")) {
            store(single, text.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL, at);
            return;
        }
        if (text == QLatin1String("-0.0")) {
            store(single, -0.0, at);
            return;
        }
        if (text == QLatin1String("NaN")) {
            bits = single ? 0x7fc00000u : 0x7ff8000000000000u;
        } else if (text.startsWith(QLatin1String("NaN(0x")) && text.endsWith(QLatin1Char(')'))
                   && text.size() == 7 + digits) {
            // The prefix takes 6 characters and the closing bracket one, hence 7 + digits: 15
            // characters for a single, 23 for a double.
            bits = text.mid(6, digits).toULongLong(&ok, 16);
            const uint64_t exponent = single ? 0x7f800000u : 0x7ff0000000000000u;
            const uint64_t fraction = single ? 0x007fffffu : 0x000fffffffffffffu;
            // A NaN has its exponent bits all set and a non-zero fraction. For a single, 3f800000,
            // which is 1.0, fails the first condition and 7f800000, infinity, the second.
            ok = ok && (bits & exponent) == exponent && (bits & fraction) != 0;
        } else {
            ok = false;
        }
        if (!ok) {
            problems << QStringLiteral("%1: '%2' is not a number (nor Infinity, -Infinity, -0.0, NaN or NaN(0x%3))")
                            .arg(field.path, text, QString(digits, QLatin1Char('h')));
            return;
        }
        // Written byte by byte, low byte first, without passing through a float, so the bits stay
        // as given: 7fc00000 is stored as 00 00 c0 7f.
        for (int i = 0; i < digits / 2; ++i)
            at[i] = uint8_t(bits >> (8 * i));
    }

    static void store(bool single, double value, uint8_t *at)
    {
        if (single) {
            const auto rounded = float(value);
            std::memcpy(at, &rounded, sizeof rounded);
        } else {
            std::memcpy(at, &value, sizeof value);
        }
    }

    std::vector<uint8_t> &m_record;
};

} // namespace

// The record must reach to the end of the known fields, since the member loop reads them by offset
// with no size check. The tail is written even when empty, because recordFromJson insists on the
// key.
QByteArray recordToJson(const std::vector<uint8_t> &record, const QString &serialNumber)
{
    const auto &members = record_paths::recordMembers();
    QByteArray text = "{\n  \"format\": " + quoted(FormatName.toLatin1()) + ",\n  \"formatVersion\": "
                      + QByteArray::number(FormatVersion) + ",\n  \"serialNumber\": " + quoted(serialNumber.toLatin1())
                      + ",\n  \"fields\": {\n";
    for (std::size_t i = 0; i < members.size(); ++i)
        text += "    " + quoted(members[i].path.toLatin1()) + ": " + memberText(members[i], record.data())
                + (i + 1 < members.size() ? ",\n" : "\n");
    const std::size_t known = std::min<std::size_t>(record.size(), MinimumParameterRecordSize);
    const QByteArray tail(reinterpret_cast<const char *>(record.data()) + known, qsizetype(record.size() - known));
    return text + "  },\n  \"tail\": \"" + tail.toHex() + "\"\n}\n";
}

QString RecordTextError::message() const
{
    // With 13 problems the first ten are spelled out, followed by "and 3 more".
    QStringList named = m_problems.mid(0, MostProblemsNamed);
    if (m_problems.size() > MostProblemsNamed)
        named << QStringLiteral("and %1 more").arg(m_problems.size() - MostProblemsNamed);
    return named.join(QStringLiteral("; "));
}

namespace {

// The first key that an object of the valid JSON `text` holds twice, as the path to it
// ("fields.UserFriendlyName"); empty when there is none. A parser keeps one of the two silently.
QString firstDuplicateKey(const QByteArray &text)
{
    // One entry for each open object or array. Keys are kept per level, so the same key in two
    // different objects is no duplicate.
    struct Level {
        bool object;
        QSet<QString> keys;
        QString path;
        bool expectingKey;
        QString lastKey;
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const qsizetype begin = i;
            // Moves to the closing quote. The character after a backslash is passed over, so an
            // escaped quote does not end the string.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            // Only a string in key position goes further. expectingKey is set by an opening brace
            // or by a comma in an object and cleared by the key, which leaves string values out.
            if (levels.empty() || !levels.back().object || !levels.back().expectingKey)
                continue;
            // The key as the parser reads it, escapes and all.
            const QString key = QJsonDocument::fromJson("[" + text.mid(begin, i - begin + 1) + "]").array().at(0).toString();
            Level &level = levels.back();
            const QString path = level.path.isEmpty() ? key : level.path + QLatin1Char('.') + key;
            if (level.keys.contains(key))
                return path;
            level.keys.insert(key);
            level.lastKey = path;
            level.expectingKey = false;
        } else if (c == '{' || c == '[') {
            // Inside an object the new level is named by the key just read, inside an array by the
            // array's own path: a key x repeated in an object within the list fields.A is reported
            // as fields.A.x, without an index.
            const QString path = levels.empty() ? QString() : (levels.back().object ? levels.back().lastKey : levels.back().path);
            levels.push_back({c == '{', {}, path, c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (!levels.empty())
                levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectingKey = true;
        }
    }
    return {};
}

} // namespace

// Rejects in two stages. Broken JSON, a repeated key, a foreign format or another version throws
// at once, since the rest could not be interpreted; later problems are collected and thrown
// together, so that one attempt shows the user as many as possible. A record is returned only when
// no problem was found.
RecordFromJson recordFromJson(const QByteArray &content)
{
    // A byte order mark some editors write is not part of the text.
    const QByteArray text = content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw RecordTextError({QStringLiteral("not JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)});
    // Works on the text because the parsed document no longer shows a repeated key, and needs the
    // parse above to have succeeded.
    if (const QString key = firstDuplicateKey(text); !key.isEmpty())
        throw RecordTextError({QStringLiteral("the key '%1' is given twice").arg(key)});
    if (!document.isObject() || document.object().value(QLatin1String("format")) != FormatName)
        throw RecordTextError({QStringLiteral("not a parameter record's text (no \"format\": \"%1\")").arg(FormatName)});
    const QJsonObject root = document.object();
    if (root.value(QLatin1String("formatVersion")) != FormatVersion)
        throw RecordTextError({QStringLiteral("formatVersion: this program reads version %1").arg(FormatVersion)});

    QStringList problems;
    for (const QString &key : root.keys()) {
        if (key != QLatin1String("format") && key != QLatin1String("formatVersion") && key != QLatin1String("serialNumber")
            && key != QLatin1String("fields") && key != QLatin1String("tail"))
            problems << QStringLiteral("unknown key '%1'").arg(key);
    }
    RecordFromJson result;
    const QJsonValue serial = root.value(QLatin1String("serialNumber"));
    if (serial.isString())
        result.serialNumber = serial.toString();
    else if (!serial.isUndefined())
        problems << QStringLiteral("serialNumber: expected a string");

    // The record's length: the known fields and the tail.
    QByteArray tail;
    const QJsonValue tailValue = root.value(QLatin1String("tail"));
    if (tailValue.isUndefined()) {
        problems << QStringLiteral("missing key 'tail'");
    } else {
        const QString hex = tailValue.toString();
        // Tested separately because fromHex skips characters that are not hex digits instead of
        // failing. An odd count would leave half a byte.
        const bool isHex = tailValue.isString() && hex.size() % 2 == 0
                           && std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); });
        tail = QByteArray::fromHex(hex.toLatin1());
        if (!isHex)
            problems << QStringLiteral("tail: expected the bytes after the fields in hexadecimal");
        else if (tail.size() > qsizetype(MaximumParameterRecordSize - MinimumParameterRecordSize))
            problems << QStringLiteral("tail: %1 bytes, at most %2").arg(tail.size()).arg(MaximumParameterRecordSize - MinimumParameterRecordSize);
    }
    // An oversized tail has been reported by now; dropping it keeps the record within its maximum
    // size while the fields are still checked.
    if (!problems.isEmpty() && tail.size() > qsizetype(MaximumParameterRecordSize - MinimumParameterRecordSize))
        tail.clear();
    // The full size has to be in place before Reader writes into it. The fields begin as zeros,
    // and one that is missing or refused stays so, but such a record is not returned.
    result.bytes.assign(MinimumParameterRecordSize, 0);
    result.bytes.insert(result.bytes.end(), tail.begin(), tail.end());

    const QJsonValue fieldsValue = root.value(QLatin1String("fields"));
    if (!fieldsValue.isObject()) {
        problems << QStringLiteral("missing key 'fields' with the record's fields");
        throw RecordTextError(problems);
    }
    const QJsonObject fields = fieldsValue.toObject();
    const auto &members = record_paths::recordMembers();
    for (const QString &key : fields.keys()) {
        if (std::none_of(members.begin(), members.end(), [&](const RecordMember &member) { return member.path == key; }))
            problems << QStringLiteral("unknown field '%1'").arg(key);
    }
    Reader reader(result.bytes);
    for (const RecordMember &member : members) {
        const QJsonValue value = fields.value(member.path);
        if (value.isUndefined())
            problems << QStringLiteral("missing field '%1'").arg(member.path);
        else
            reader.member(member, value);
    }
    problems << reader.problems;
    // Read from the bytes the fields have just filled, low byte first. It is compared only when
    // nothing else is wrong, since a refused length field or a dropped tail would add a misleading
    // second problem.
    const auto length = uint16_t(result.bytes[0] | result.bytes[1] << 8);
    if (problems.isEmpty() && length != result.bytes.size())
        problems << QStringLiteral("StructureLength %1 does not match the record's %2 bytes").arg(length).arg(result.bytes.size());
    if (!problems.isEmpty())
        throw RecordTextError(problems);
    return result;
}

// Lets compareRecords show a value as the JSON text has it: a name in quotes, a float with enough
// digits to tell it from its neighbours.
QString exactValueText(const RecordField &field, const uint8_t *record)
{
    return QString::fromLatin1(valueText(field, record));
}
