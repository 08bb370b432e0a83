// The record as JSON text and back, exact to the byte; a text that does not make a record refused
// with its reason; two records compared field by field; backups found, checked and told apart
// from another device's.
#include "fake_mx7730.h"
#include "parameters/parameter_backup.h"
#include "qstring_printer.h"
#include "parameters/record_comparison.h"
#include "parameters/record_file.h"
#include "parameters/record_json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Record = std::vector<uint8_t>;

// Names the cases of a table by their `name` member.
struct CaseName {
    // A template, so that one functor serves both case types of this file; a case type only needs
    // a `name` that turns into a std::string. GoogleTest wants the names within one suite to be
    // unique.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &tested) const
    {
        return tested.param.name;
    }
};

// Lays the structure over the record's own bytes, so an assignment to a field changes the record
// directly. The record must be at least as long as the structure, and the reference is lost once
// the vector reallocates.
DeviceParameters &fieldsOf(Record &record)
{
    return *reinterpret_cast<DeviceParameters *>(record.data());
}

// The fake library's record: a tail of the library's own, reserved bytes set.
Record baseRecord(std::size_t size = MinimumParameterRecordSize + 64)
{
    // Sets the fake library back to its starting state first, so nothing an earlier test did to it
    // shows in the record.
    fake::reset(size);
    // Returned by value: a test changes its own copy, not the library's record.
    return fake::library().parameters;
}

// Makes a number from its bit pattern, which is the way to get NaNs with a chosen payload. For a
// float the first four bytes of the 64-bit value are copied, which are its low half on a
// little-endian machine.
template <class T>
T withBits(uint64_t bits)
{
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct RoundTripCase {
    std::string name;
    // Edits the fake's record in place before it is written as text.
    std::function<void(Record &)> change;
    // Last and with a default, so only a case about the record's length has to give it.
    std::size_t size = MinimumParameterRecordSize + 64;
};

class RecordJsonRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Writes the changed record as JSON, reads it back and compares bytes, not numbers. Comparing
// numbers would miss a lost sign of zero and would call a NaN different from itself.
TEST_P(RecordJsonRoundTrip, GivesTheSameBytes)
{
    Record record = baseRecord(GetParam().size);
    GetParam().change(record);
    const QByteArray text = recordToJson(record, QStringLiteral("SN-1"));
    try {
        const RecordFromJson read = recordFromJson(text);
        // Serves only the failure message: it names the differing fields and shows both values of
        // the first, where two byte vectors of this length would tell little.
        const std::vector<FieldComparison> differences = compareRecords(record, read.bytes);
        EXPECT_EQ(read.bytes, record) << comparisonSummary(differences).toStdString() << ": "
                                      << (differences.empty() ? "" : (differences[0].first + QStringLiteral(" read as ") + differences[0].second).toStdString());
        EXPECT_EQ(read.serialNumber, QStringLiteral("SN-1"));
        // And the same text again: nothing drifts on a second pass.
        EXPECT_EQ(recordToJson(read.bytes, QStringLiteral("SN-1")), text);
    } catch (const RecordTextError &error) {
        // Without this catch a refusal would end the test as an unexplained exception; here the
        // reason is printed.
        FAIL() << error.message().toStdString();
    }
}

// The smallest positive single. Multiplied by 12345, as below, it is about 1.7e-41, still under
// the smallest normal single of about 1.2e-38.
const float Denormal = std::numeric_limits<float>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Records, RecordJsonRoundTrip,
    ::testing::Values(
        RoundTripCase{"fake_factory_record", [](Record &) {}},
        RoundTripCase{"no_tail", [](Record &) {}, MinimumParameterRecordSize},
        RoundTripCase{"odd_floats",
                      [](Record &r) {
                          DeviceParameters &p = fieldsOf(r);
                          // More digits than a single holds. What has to survive is the nearest
                          // single to each literal, not the literal.
                          const float wavelength[5] = {200.123456f, 0.4512345678f, -1.23456789e-6f, 3.3333333e-9f, -7.7777777e-13f};
                          std::memcpy(p.Detector.WaveLengthCalibration, wavelength, sizeof wavelength);
                          // Powers of -1/3 with alternating signs, scaled so that the doubles need
                          // many digits. Element 7 is replaced by -0.0 at the end of this case.
                          for (int i = 0; i < 8; ++i)
                              p.Detector.NLCalibration[i] = std::pow(-3.0, -i) * 1.000000123456789;
                          p.Detector.LoCounts = 0.1;
                          p.Detector.HiCounts = 1e300;
                          // Differs from 0.0 in the sign bit alone.
                          p.Detector.Gain[0] = -0.0f;
                          // 2^24, from where on a single can no longer hold every whole number.
                          p.Detector.Gain[1] = 16777216.0f;
                          p.Detector.Offset[0] = std::numeric_limits<float>::max();
                          p.Detector.Offset[1] = std::numeric_limits<float>::lowest();
                          // Singles all over the range, some whose shortest text rounds twice.
                          uint32_t seed = 99;
                          for (int i = 0; i < CalibrationTableLength; ++i) {
                              // Unsigned arithmetic wraps at 2^32, so the fixed seed gives the
                              // same bit patterns in each run.
                              seed = seed * 1664525u + 1013904223u;
                              // The mask clears the lowest exponent bit. The exponent can then not
                              // be all ones, so no NaN or infinity comes up: 0x7fc00001 would
                              // become 0x7f400001, a finite number.
                              p.Irradiance.Conversion[i] = withBits<float>(seed & 0xff7fffffu);
                              // Starts at 1.0 and moves 977 representable values at a time. Even i
                              // = 4095 adds only 4,000,815, less than 2^23, so the values stay
                              // between 1 and 2.
                              p.Reflectance.Conversion[i] = withBits<float>(0x3f800000u + uint32_t(i) * 977u);
                              // Starts at 16777200 and crosses 2^24 at i = 16, where the distance
                              // between neighbouring singles grows from 1 to 2.
                              p.SpectrumCorrection[i] = withBits<float>(0x4b7ffff0u + uint32_t(i));
                          }
                          p.Detector.NLCalibration[7] = -0.0;
                      }},
        RoundTripCase{"nan_and_infinity",
                      [](Record &r) {
                          // JSON has no number for NaN or infinity, so these values travel as
                          // strings. A NaN's string carries its bits, which keeps sign, payload
                          // and the signalling form.
                          DeviceParameters &p = fieldsOf(r);
                          p.Detector.Gain[1] = std::numeric_limits<float>::quiet_NaN();
                          p.Detector.Offset[0] = withBits<float>(0xffc00001u);    // negative, with a payload
                          p.Detector.Offset[1] = withBits<float>(0x7f800001u);    // signalling
                          p.Detector.ExtOffset = -std::numeric_limits<float>::infinity();
                          p.Detector.LoCounts = withBits<double>(0x7ff0000000000001u);
                          p.Detector.HiCounts = std::numeric_limits<double>::infinity();
                          p.TecControl.SetPoint = std::numeric_limits<float>::infinity();
                      }},
        RoundTripCase{"denormals",
                      [](Record &r) {
                          DeviceParameters &p = fieldsOf(r);
                          p.Detector.WaveLengthCalibration[4] = Denormal;
                          p.Detector.Gain[0] = -Denormal * 12345;
                          // Half the smallest normal value is already denormal; so is a third of
                          // it for the double below.
                          p.Detector.Offset[1] = std::numeric_limits<float>::min() / 2;
                          p.Detector.NLCalibration[3] = std::numeric_limits<double>::denorm_min();
                          p.Detector.NLCalibration[4] = -std::numeric_limits<double>::min() / 3;
                      }},
        RoundTripCase{"other_detector_full_names_odd_flags",
                      [](Record &r) {
                          DeviceParameters &p = fieldsOf(r);
                          p.Detector.SensorType = 17;
                          p.Detector.NrOfPixels = 4096;
                          // Fills the name to its last byte, leaving no zero to end it. Reading
                          // must stop at the size of the field.
                          std::memset(p.UserFriendlyName, 'N', sizeof p.UserFriendlyName);
                          // Quote, backslash and newline have to be escaped in JSON. The byte 0xe9
                          // lies outside ASCII and has to come back as one byte, not as its two
                          // bytes of UTF-8.
                          p.UserFriendlyName[5] = '"';
                          p.UserFriendlyName[6] = '\\';
                          p.UserFriendlyName[7] = char(0xe9);
                          p.UserFriendlyName[8] = '\n';
                          // The six bytes are S, C, A, N, zero and Z. A text cut at the zero would
                          // lose the Z.
                          std::memcpy(p.SDCard.FileRootName, "SCAN\0Z", 6);   // bytes after the end
                          // A value that typing into the field would refuse. The JSON text takes
                          // it, since it has to give back whatever the device holds.
                          p.Detector.NLEnable = 5;
                          p.StandAlone.NrOfMeasurements = -32768;
                          p.StandAlone.Meas.NrOfAverages = 4294967295u;
                          p.StandAlone.Meas.Control.RamSpectra = 7;
                          p.Detector.Reserved[0] = 0xff;
                      }},
        RoundTripCase{"every_byte_set", [](Record &r) {
                          // Begins at 2 to keep the structure length at the start of the record,
                          // which the import compares with the number of bytes. The factor 37 is
                          // odd, so any 256 bytes in a row take all 256 values.
                          for (std::size_t i = 2; i < r.size(); ++i)
                              r[i] = uint8_t(i * 37 + 11);
                      }}),
    CaseName());

// A valid text changed by `edit`, refused with a message naming the fault.
struct BadImportCase {
    std::string name;
    std::function<void(QByteArray &)> edit;
    // A part of the expected message, not the whole of it.
    QString message;
};

class RecordJsonRefused : public ::testing::TestWithParam<BadImportCase> {};

// Changes the first occurrence only, so `from` has to match the writer's spacing and be the first
// such text. If it is missing, the assertion records a failure and returns from this helper alone.
// It returns void because ASSERT macros require that.
void replace(QByteArray &text, const QByteArray &from, const QByteArray &to)
{
    ASSERT_TRUE(text.contains(from)) << from.toStdString();
    text.replace(text.indexOf(from), from.size(), to);
}

TEST_P(RecordJsonRefused, WithItsMessage)
{
    Record record = baseRecord();
    // Keeps the wavelength row from being five zeros. The case row_too_long replaces the first row
    // of five zeros, which then is the one of TemperatureSensors[0].
    fieldsOf(record).Detector.WaveLengthCalibration[0] = 200.5f;
    // Gives the name a text that the cases about names can find and replace.
    fieldsOf(record).UserFriendlyName[0] = 'A';
    QByteArray text = recordToJson(record, QStringLiteral("SN1"));
    GetParam().edit(text);
    try {
        recordFromJson(text);
        FAIL() << "accepted";
    } catch (const RecordTextError &error) {
        EXPECT_TRUE(error.message().contains(GetParam().message)) << error.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Imports, RecordJsonRefused,
    ::testing::Values(
        BadImportCase{"not_json", [](QByteArray &json) { json.chop(3); }, "not JSON: "},
        BadImportCase{"no_format", [](QByteArray &json) { replace(json, "\"mx7730 parameter record\"", "\"x\""); },
                      "not a parameter record's text"},
        BadImportCase{"later_version", [](QByteArray &json) { replace(json, "\"formatVersion\": 1", "\"formatVersion\": 2"); },
                      "formatVersion: this program reads version 1"},
        BadImportCase{"unknown_field", [](QByteArray &json) { replace(json, "\"StructureVersion\"", "\"Detector.Colour\": 1, \"StructureVersion\""); },
                      "unknown field 'Detector.Colour'"},
        BadImportCase{"missing_field", [](QByteArray &json) { replace(json, "\"Detector.NLEnable\": 0,", ""); },
                      "missing field 'Detector.NLEnable'"},
        BadImportCase{"integer_out_of_range", [](QByteArray &json) { replace(json, "\"Detector.NrOfPixels\": 2048", "\"Detector.NrOfPixels\": 65536"); },
                      "Detector.NrOfPixels: 65536 is out of range (0 to 65535)"},
        BadImportCase{"negative_unsigned", [](QByteArray &json) { replace(json, "\"Detector.SensorType\": 10", "\"Detector.SensorType\": -1"); },
                      "Detector.SensorType: -1 is out of range (0 to 255)"},
        BadImportCase{"fraction_for_integer", [](QByteArray &json) { replace(json, "\"Detector.NrOfPixels\": 2048", "\"Detector.NrOfPixels\": 20.5"); },
                      "Detector.NrOfPixels: 20.5 is not an integer"},
        BadImportCase{"single_overflow", [](QByteArray &json) { replace(json, "\"Detector.ExtOffset\": 0.0", "\"Detector.ExtOffset\": 1e39"); },
                      "Detector.ExtOffset: 1e+39 is out of range of a single"},
        BadImportCase{"double_overflow", [](QByteArray &json) { replace(json, "\"Detector.LoCounts\": 0.0", "\"Detector.LoCounts\": 1e400"); },
                      "not JSON: illegal number"},
        BadImportCase{"string_for_number", [](QByteArray &json) { replace(json, "\"Detector.ExtOffset\": 0.0", "\"Detector.ExtOffset\": \"zero\""); },
                      "Detector.ExtOffset: 'zero' is not a number"},
        BadImportCase{"nan_of_wrong_width", [](QByteArray &json) { replace(json, "\"Detector.ExtOffset\": 0.0", "\"Detector.ExtOffset\": \"NaN(0x7ff8000000000000)\""); },
                      "Detector.ExtOffset: 'NaN(0x7ff8000000000000)' is not a number"},
        BadImportCase{"nan_bits_of_a_number", [](QByteArray &json) { replace(json, "\"Detector.ExtOffset\": 0.0", "\"Detector.ExtOffset\": \"NaN(0x3f800000)\""); },
                      "Detector.ExtOffset: 'NaN(0x3f800000)' is not a number"},
        BadImportCase{"null_value", [](QByteArray &json) { replace(json, "\"Detector.ExtOffset\": 0.0", "\"Detector.ExtOffset\": null"); },
                      "Detector.ExtOffset: expected a number"},
        BadImportCase{"number_for_name", [](QByteArray &json) { replace(json, "\"UserFriendlyName\": \"A\"", "\"UserFriendlyName\": 7"); },
                      "UserFriendlyName: expected a string"},
        BadImportCase{"name_too_long", [](QByteArray &json) { replace(json, "\"SDCard.FileRootName\": \"\"", "\"SDCard.FileRootName\": \"SEVENCH\""); },
                      "SDCard.FileRootName: 7 characters, at most 6"},
        BadImportCase{"name_not_latin1", [](QByteArray &json) { replace(json, "\"UserFriendlyName\": \"A\"", "\"UserFriendlyName\": \"A\\u20ac\""); },
                      "UserFriendlyName: '\u20ac' is not a Latin-1 character"},
        BadImportCase{"table_too_short", [](QByteArray &json) { replace(json, "\"Detector.Gain\": [0.0, 0.0]", "\"Detector.Gain\": [0.0]"); },
                      "Detector.Gain: 1 values, expected 2"},
        BadImportCase{"value_for_table", [](QByteArray &json) { replace(json, "\"Detector.Gain\": [0.0, 0.0]", "\"Detector.Gain\": 0.0"); },
                      "Detector.Gain: expected an array of 2 values"},
        BadImportCase{"row_too_long", [](QByteArray &json) { replace(json, "[0.0, 0.0, 0.0, 0.0, 0.0]", "[0.0, 0.0, 0.0, 0.0, 0.0, 0.0]"); },
                      "TemperatureSensors[0]: 6 values, expected 5"},
        BadImportCase{"tail_not_hex", [](QByteArray &json) { replace(json, "\"tail\": \"", "\"tail\": \"zz"); },
                      "tail: expected the bytes after the fields in hexadecimal"},
        BadImportCase{"tail_changes_the_length", [](QByteArray &json) { replace(json, "\"tail\": \"", "\"tail\": \"00"); },
                      "StructureLength 49620 does not match the record's 49621 bytes"},
        BadImportCase{"unknown_key", [](QByteArray &json) { replace(json, "\"tail\"", "\"comment\": \"x\", \"tail\""); },
                      "unknown key 'comment'"},
        BadImportCase{"duplicate_field", [](QByteArray &json) { replace(json, "\"StructureVersion\"", "\"UserFriendlyName\": \"B\", \"StructureVersion\""); },
                      "the key 'fields.UserFriendlyName' is given twice"},
        BadImportCase{"duplicate_escaped_key", [](QByteArray &json) { replace(json, "\"tail\"", "\"form\\u0061t\": \"x\", \"tail\""); },
                      "the key 'format' is given twice"}),
    CaseName());

// Reading does not stop at the first problem. The list is compared with its order: the missing
// field comes first, although it was the second edit.
TEST(RecordJson, NamesEveryProblemInOneMessage)
{
    QByteArray text = recordToJson(baseRecord(), QStringLiteral("SN1"));
    replace(text, "\"Detector.NrOfPixels\": 2048", "\"Detector.NrOfPixels\": -3");
    replace(text, "\"Detector.NLEnable\": 0,", "");
    try {
        recordFromJson(text);
        FAIL() << "accepted";
    } catch (const RecordTextError &error) {
        EXPECT_EQ(error.problems(), (QStringList{QStringLiteral("missing field 'Detector.NLEnable'"),
                                                 QStringLiteral("Detector.NrOfPixels: -3 is out of range (0 to 65535)")}));
    }
}

// 0.1f is slightly more than 0.1, yet 0.1 is the shortest text that reads back as the same single.
// Negative zero goes out as a string, as NaN and infinity do.
TEST(RecordJson, WritesFloatsAsTheirShortestTextAndSpecialValuesAsStrings)
{
    Record record = baseRecord();
    DeviceParameters &p = fieldsOf(record);
    p.Detector.WaveLengthCalibration[0] = 0.1f;
    p.Detector.WaveLengthCalibration[1] = -0.0f;
    p.Detector.Gain[1] = withBits<float>(0x7fc00001u);
    p.Detector.LoCounts = -std::numeric_limits<double>::infinity();
    const QByteArray text = recordToJson(record, QStringLiteral("SN1"));
    // On failure only the first 800 characters are printed, since the whole text holds the long
    // calibration tables.
    EXPECT_TRUE(text.contains("\"Detector.WaveLengthCalibration\": [0.1, \"-0.0\", 0.0, 0.0, 0.0]")) << text.left(800).toStdString();
    EXPECT_TRUE(text.contains("\"Detector.Gain\": [0.0, \"NaN(0x7fc00001)\"]"));
    EXPECT_TRUE(text.contains("\"Detector.LoCounts\": \"-Infinity\""));
    // Delays as the counts the record stores, not the window's nanoseconds.
    EXPECT_TRUE(text.contains("\"StandAlone.Meas.IntegrationDelay\": 1,"));
}

// Each call starts from a fresh copy of the fake's record, so two results differ in nothing but
// what their `change` functions set.
Record withFields(const std::function<void(DeviceParameters &)> &change)
{
    Record record = baseRecord();
    change(fieldsOf(record));
    return record;
}

TEST(RecordComparison, NamesEachDifferingFieldWithBothValues)
{
    const Record first = baseRecord();
    Record second = first;
    DeviceParameters &p = fieldsOf(second);
    p.Detector.SensorType = 5;
    p.StandAlone.Meas.IntegrationDelay = 100;
    p.Irradiance.Conversion[4095] = 2.5f;
    // Inverting all bits changes the byte whatever it held. The two bytes are neighbours in the
    // library's tail, where no field has a name, so they are reported together as one range.
    second[MinimumParameterRecordSize + 3] ^= 0xff;
    second[MinimumParameterRecordSize + 4] ^= 0xff;

    const std::vector<FieldComparison> differences = compareRecords(first, second);
    // Four entries for five changes. It also guards the indexing below.
    ASSERT_EQ(differences.size(), 4u);
    EXPECT_EQ(differences[0].path, QStringLiteral("Detector.SensorType"));
    EXPECT_EQ(differences[0].first, QStringLiteral("10"));
    EXPECT_EQ(differences[0].second, QStringLiteral("5"));
    // The conversion table comes before the delay although it was changed after it: the list does
    // not follow the order of the changes.
    EXPECT_EQ(differences[1].path, QStringLiteral("Irradiance.Conversion[4095]"));
    EXPECT_EQ(differences[1].second, QStringLiteral("2.500000E+0"));   // as the window shows it
    EXPECT_EQ(differences[2].path, QStringLiteral("StandAlone.Meas.IntegrationDelay"));
    EXPECT_EQ(differences[2].first, QStringLiteral("0"));
    // The fake's record holds a count of 1, which shows as 0; a count of 100 shows as 2063.
    EXPECT_EQ(differences[2].second, QStringLiteral("2063"));   // the window's nanoseconds
    EXPECT_EQ(differences[3].path, QStringLiteral("bytes %1 to %2").arg(MinimumParameterRecordSize + 3).arg(MinimumParameterRecordSize + 4));
    EXPECT_EQ(compareRecords(first, first).size(), 0u);
    // The second argument limits how many fields are named. The count in front still covers all
    // four, and the dots stand for the other two.
    EXPECT_EQ(comparisonSummary(differences, 2),
              QStringLiteral("4 fields differ: Detector.SensorType, Irradiance.Conversion[4095], ..."));
}

TEST(RecordComparison, ShowsExactValuesWhereTheWindowsTextRounds)
{
    const Record first = withFields([](DeviceParameters &p) {
        p.Detector.LoCounts = 0.1;
        std::memcpy(p.SDCard.FileRootName, "SCAN\0A", 6);
    });
    const Record second = withFields([](DeviceParameters &p) {
        // The very next double after 0.1. Shown with the window's rounding, both sides could read
        // the same, so the comparison falls back on texts that tell them apart.
        p.Detector.LoCounts = std::nextafter(0.1, 1.0);
        std::memcpy(p.SDCard.FileRootName, "SCAN\0B", 6);
    });
    const std::vector<FieldComparison> differences = compareRecords(first, second);
    ASSERT_EQ(differences.size(), 2u);
    EXPECT_EQ(differences[0].first, QStringLiteral("0.1"));
    EXPECT_EQ(differences[0].second, QStringLiteral("0.10000000000000002"));
    // Both names end at the zero byte and would show as SCAN. The quoted form brings out the byte
    // behind it.
    EXPECT_EQ(differences[1].first, QStringLiteral("\"SCAN\\u0000A\""));
    EXPECT_EQ(differences[1].second, QStringLiteral("\"SCAN\\u0000B\""));
}

TEST(RecordComparison, NamesADifferentLength)
{
    const Record first = baseRecord(MinimumParameterRecordSize + 64);
    Record second = first;
    // Takes the bytes from the end of the tail and leaves the fields equal, so the length is the
    // only difference. The missing bytes are not listed as changed ones.
    second.resize(second.size() - 4);
    const std::vector<FieldComparison> differences = compareRecords(first, second);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].path, QStringLiteral("length"));
    EXPECT_EQ(differences[0].second, QStringLiteral("%1 bytes").arg(MinimumParameterRecordSize + 60));
}

class RecordFiles : public ::testing::Test {
protected:
    // The file is flushed and closed when `file` goes out of scope on return, so the caller can
    // read the path at once. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    static QByteArray bytesOf(const Record &record)
    {
        // The length is given explicitly, as the record contains zero bytes that would otherwise
        // end the copy.
        return QByteArray(reinterpret_cast<const char *>(record.data()), qsizetype(record.size()));
    }
    // Turns the exception into its message, so a test can check a refusal in one expression. A
    // file that is read without one gives "accepted", which matches none of the expected messages.
    static QString refusal(const QString &path)
    {
        try {
            readRecordFile(path);
        } catch (const RecordFileError &error) {
            return error.message();
        }
        return QStringLiteral("accepted");
    }

    // A new folder for each test, as GoogleTest builds the fixture anew, removed with its content
    // when the test ends.
    QTemporaryDir folder;
};

TEST_F(RecordFiles, BackupsAreListedNewestFirstAndCheckedByTheirChecksum)
{
    const ParameterBackups backups(folder.path());
    const Record older = baseRecord();
    // Another pixel count than in the older record, so the bytes read back show which of the two
    // backups was opened.
    const Record newer = withFields([](DeviceParameters &p) { p.Detector.NrOfPixels = 1024; });
    // A fixed time in UTC keeps the expected order independent of the clock and the time zone.
    const QDateTime time(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    ASSERT_TRUE(backups.save(QStringLiteral("SN-1"), older, time).ok);
    const ParameterBackups::Saved saved = backups.save(QStringLiteral("SN-1"), newer, time.addSecs(60));
    ASSERT_TRUE(saved.ok);
    // Another device's backup in the same folder. The list for SN-1 must leave it out.
    ASSERT_TRUE(backups.save(QStringLiteral("SN-2"), older, time).ok);

    const std::vector<ParameterBackups::Backup> listed = backups.list(QStringLiteral("SN-1"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, saved.path);
    EXPECT_EQ(listed[0].time, time.addSecs(60));
    EXPECT_EQ(listed[1].time, time);
    // Within one millisecond, the later backup still comes first.
    const ParameterBackups::Saved again = backups.save(QStringLiteral("SN-1"), older, time.addSecs(60));
    EXPECT_EQ(backups.list(QStringLiteral("SN-1")).front().path, again.path);

    const RecordFile read = readRecordFile(saved.path);
    EXPECT_EQ(read.kind, RecordFile::Kind::Backup);
    EXPECT_EQ(read.bytes, newer);
    EXPECT_EQ(read.serialName, QStringLiteral("SN-1"));

    // One byte changed after the backup was made.
    QFile file(saved.path);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file. One byte is
    // overwritten in place and the length stays the same, so only the checksum can tell.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write("x");
    // Closing writes the buffered byte out before the file is read again.
    file.close();
    EXPECT_EQ(refusal(saved.path), saved.path + QStringLiteral(" is refused: its checksum does not match: the file was changed or damaged"));
}

TEST_F(RecordFiles, ReadsDumpsAndJsonAndRefusesWhatIsNeither)
{
    const Record record = baseRecord();
    const QString dump = write(QStringLiteral("record.bin"), bytesOf(record));
    EXPECT_EQ(readRecordFile(dump).kind, RecordFile::Kind::Bytes);
    // A bare dump says nothing about its device, so the name stays empty.
    EXPECT_EQ(readRecordFile(dump).serialName, QString());

    const QString json = write(QStringLiteral("record.json"), "\n " + recordToJson(record, QStringLiteral("SN/1")));
    const RecordFile fromJson = readRecordFile(json);
    EXPECT_EQ(fromJson.kind, RecordFile::Kind::Json);
    EXPECT_EQ(fromJson.bytes, record);
    // The name comes back with the slash replaced, in a form that can stand in a file name.
    EXPECT_EQ(fromJson.serialName, QStringLiteral("SN_1"));
    // After the byte order mark an editor may put first.
    const QString marked = write(QStringLiteral("marked.json"), "\xEF\xBB\xBF" + recordToJson(record, QStringLiteral("SN1")));
    EXPECT_EQ(readRecordFile(marked).kind, RecordFile::Kind::Json);
    EXPECT_EQ(readRecordFile(marked).bytes, record);

    // The three refusals differ in stage: three bytes are too few for a record, the file "none"
    // does not exist, and the last file is valid JSON with the wrong format.
    EXPECT_TRUE(refusal(write(QStringLiteral("short.bin"), "abc")).contains(QStringLiteral("is not a parameter record: 3 bytes")));
    EXPECT_TRUE(refusal(folder.filePath(QStringLiteral("none"))).startsWith(QStringLiteral("Cannot read ")));
    EXPECT_TRUE(refusal(write(QStringLiteral("bad.json"), "{\"format\": 1}")).contains(QStringLiteral("not a parameter record's text")));
}

TEST_F(RecordFiles, AnotherDevicesRecordIsNamed)
{
    const Record device = baseRecord();
    RecordFile file{RecordFile::Kind::Backup, device, QStringLiteral("SN1")};
    // An empty string means there is no reason to think the record is another device's.
    EXPECT_EQ(otherDeviceReason(file, QStringLiteral("SN1"), device), QString());
    EXPECT_EQ(otherDeviceReason(file, QStringLiteral("SN2"), device), QStringLiteral("it was read from device SN1, not SN2"));
    file.serialName.clear();
    EXPECT_EQ(otherDeviceReason(file, QStringLiteral("SN1"), device), QStringLiteral("it does not name the device it was read from"));
    file.serialName = QStringLiteral("SN1");
    // The names agree again here, so the detector code is what gives the record away.
    fieldsOf(file.bytes).Detector.SensorType = 5;
    EXPECT_EQ(otherDeviceReason(file, QStringLiteral("SN1"), device),
              QStringLiteral("its detector is TCD1304 (code 5), the device's ILX511 (code 10)"));
}

// Where the library's tail of the device's record names the device, that is whose a record is,
// whatever the file is called.
TEST_F(RecordFiles, TheSerialNumberInTheRecordsTailOutweighsTheFileName)
{
    const std::size_t offset = sizeof(DeviceParameters) + 13;
    const auto named = [offset](const char *serial) {
        Record record = baseRecord();
        // Clears all ten bytes first, so a shorter serial number is followed by zeros. A serial
        // number may have at most ten characters; one of exactly ten has no zero after it.
        std::fill_n(record.begin() + std::ptrdiff_t(offset), 10, uint8_t(0));
        std::copy_n(serial, std::strlen(serial), record.begin() + std::ptrdiff_t(offset));
        return record;
    };
    const Record device = named("AAA1");
    struct Case {
        const char *tail;       // the serial number in the file's record
        const char *fileName;   // the serial number its file's name gives
        QString reason;
    };
    // The device is AAA1 in each case. AAA10 shows that the whole serial number is compared and
    // not just its beginning, and the ten digits are read without running on into the bytes
    // behind. An empty one in the file's record is reported as unnamed.
    const Case cases[] = {
        {"AAA1", "AAA1", {}},
        {"AAA1", "BBB2", {}},   // the device's own backup, renamed
        {"AAA1", "", {}},
        {"BBB2", "AAA1", QStringLiteral("it was read from device BBB2, not AAA1")},   // another's, under this one's name
        {"AAA10", "AAA1", QStringLiteral("it was read from device AAA10, not AAA1")},
        {"", "AAA1", QStringLiteral("it was read from device unnamed, not AAA1")},
        {"0123456789", "AAA1", QStringLiteral("it was read from device 0123456789, not AAA1")},
    };
    for (const Case &c : cases) {
        const RecordFile file{RecordFile::Kind::Backup, named(c.tail), QLatin1String(c.fileName)};
        EXPECT_EQ(otherDeviceReason(file, QStringLiteral("AAA1"), device), c.reason) << c.tail << " as " << c.fileName;
    }
    // A tail that does not name the device leaves the file's name to say.
    const RecordFile renamed{RecordFile::Kind::Backup, named("BBB2"), QStringLiteral("BBB2")};
    // The device's own tail is empty here. The file's name then decides, even though the file's
    // tail holds a serial number.
    EXPECT_EQ(otherDeviceReason(renamed, QStringLiteral("CCC3"), named("")), QStringLiteral("it was read from device BBB2, not CCC3"));
}

} // namespace
