// Record paths: every byte of the record under exactly one path, each path converted by the
// window's control for its bytes, and what cannot be written refused with the record unchanged.
#include "parameters/record_paths.h"

#include "default_locale.h"
#include "mx7730.h"
#include "text/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using parameter_fields::Kind;
using record_paths::RecordField;

// Gives the first field whose control has this name. Fields without a control are passed over
// before strcmp, which must not be given a null pointer. An unknown name throws with that name as
// its message, so a misspelt control in a test's table ends the test instead of comparing with the
// wrong field.
const parameter_fields::Field &windowField(const char *control)
{
    for (const parameter_fields::Field &field : parameter_fields::fields())
        if (field.control && std::strcmp(field.control, control) == 0)
            return field;
    throw std::logic_error(control);
}

TEST(RecordPaths, EveryByteOfTheRecordHasOnePath)
{
    // Each field adds one to the count of the bytes it covers. Afterwards 0 marks a byte that no
    // path reaches, and 2 a byte that two paths would write.
    std::vector<int> owners(sizeof(DeviceParameters), 0);
    for (const RecordField &field : record_paths::recordFields()) {
        const std::size_t size = parameter_fields::sizeOf(field.field);
        // Has to end the test here: with a field that reaches past the record, the loop below
        // would write beyond the end of owners.
        ASSERT_LE(field.field.offset + size, owners.size()) << qPrintable(field.path);
        for (std::size_t i = field.field.offset; i < field.field.offset + size; ++i)
            ++owners[i];
    }
    // These checks go on after a miss, so the output shows the whole extent of a gap or an
    // overlap.
    for (std::size_t i = 0; i < owners.size(); ++i)
        EXPECT_EQ(owners[i], 1) << "byte " << i;
}

TEST(RecordPaths, PathsNameTheWindowsControls)
{
    // Indices in a path count from 0, while a control's name may number differently:
    // TemperatureSensors[1][4] belongs to edtNTC2X4. Elements of one array may also differ in
    // kind, as WaveLengthCalibration[0] and [2] do.
    const struct {
        const char *path;
        const char *control;   // nullptr: not writable
        Kind kind;
    } cases[] = {
        {"Detector.SensorType", "cbDetectorType", Kind::DetectorList},
        {"Detector.WaveLengthCalibration[2]", "edtWLX2", Kind::Scientific},
        {"Detector.WaveLengthCalibration[0]", "edtWLX0", Kind::Fixed},
        {"Detector.NLCalibration[7]", "edtNLX7", Kind::Scientific},
        {"Detector.DefectivePixels[29]", "mmDefPixels", Kind::Integer},
        {"Irradiance.Conversion[4095]", "mmIrradConversion", Kind::Scientific},
        {"StandAlone.Meas.IntegrationTime", "edtIntegrationTime", Kind::Fixed},
        {"StandAlone.Meas.IntegrationDelay", "edtIntegrationDelay", Kind::IntegrationDelay},
        {"StandAlone.Meas.Trigger.Source", "chkTrigSourceSync", Kind::TriggerPair},
        {"TemperatureSensors[1][4]", "edtNTC2X4", Kind::Scientific},
        {"SDCard.FileRootName", "edtFileRootName", Kind::Name},
        {"SDCard.TimeStamp.DateNr", "edtDateNr", Kind::Integer},
        {"TecControl.DacCoefficients[1]", "edtTecX1", Kind::Fixed},
        {"StructureLength", nullptr, Kind::ShownInteger},
        {"Detector.Reserved[3]", nullptr, Kind::ShownInteger},
        {"StandAlone.Meas.Control.RamSpectra", nullptr, Kind::ShownInteger},
    };
    for (const auto &c : cases) {
        const RecordField *field = record_paths::findField(QLatin1String(c.path));
        // Null stands for an unknown path. The assertion leaves the test before the lines below
        // use the pointer.
        ASSERT_NE(field, nullptr) << c.path;
        // A null control in the table doubles as the expectation that the field is not writable.
        EXPECT_EQ(field->writable, c.control != nullptr) << c.path;
        EXPECT_EQ(field->field.kind, c.kind) << c.path;
        if (c.control) {
            EXPECT_STREQ(field->field.control, c.control) << c.path;
        }
    }
}

TEST(RecordPaths, UnknownPathsAndIndicesBeyondTheArrayFindNothing)
{
    // The paths are, in turn: empty, a group without a field, an unknown name, other letter case,
    // an index past the end, a negative one, a row past the end, one index where two are needed,
    // an index on a single value, a leading zero, a leading space. None of them is corrected or
    // trimmed.
    for (const char *path : {"", "Detector", "Detector.Foo", "detector.sensortype", "Detector.Gain[2]",
                             "Detector.Gain[-1]", "TemperatureSensors[3][0]", "TemperatureSensors[0]",
                             "Detector.SensorType[0]", "Detector.Gain[01]", " Detector.SensorType"})
        EXPECT_TRUE(record_paths::fieldsOfPath(QLatin1String(path)).empty()) << path;
    EXPECT_EQ(record_paths::fieldsOfPath(QStringLiteral("Detector.Gain")).size(), 2u);
    // An array's name without indices stands for all its elements, here 3 sensors of 5 values,
    // although a single index finds nothing.
    EXPECT_EQ(record_paths::fieldsOfPath(QStringLiteral("TemperatureSensors")).size(), 15u);
    EXPECT_EQ(record_paths::fieldsOfPath(QStringLiteral("Detector.SensorType")).size(), 1u);
}

// A value typed for a path and the same text typed into the window's control give the same bytes.
TEST(RecordPaths, StoresAsTheWindowDoes)
{
    const DefaultLocale locale(pointLocale());
    const struct {
        const char *path;
        const char *control;
        const char *text;
    } cases[] = {
        {"Detector.WaveLengthCalibration[1]", "edtWLX1", "0.2467891234"},
        {"StandAlone.Meas.IntegrationDelay", "edtIntegrationDelay", "1000"},
        {"StandAlone.Meas.Control.LaserWidth", "edtLaserWidth", "10000"},
        {"StandAlone.Meas.StartPixel", "edtStartPixel", "-1"},
        {"StandAlone.NrOfMeasurements", "edtNrOfMeas", "-1"},
        {"UserFriendlyName", "edtUserFriendly", "Bench 7"},
        {"TecControl.SetPoint", "edtSetPoint", "-5.25"},
    };
    for (const auto &c : cases) {
        // Both records start with the same filler, so a byte that only one of the two ways writes
        // shows as a difference, unless the value written happens to be 0xA5.
        std::vector<uint8_t> byPath(sizeof(DeviceParameters), 0xA5), byWindow(byPath);
        record_paths::storeFieldText(*record_paths::findField(QLatin1String(c.path)), QLatin1String(c.text), byPath.data());
        parameter_fields::storeEditText(windowField(c.control), QLatin1String(c.text), byWindow.data());
        EXPECT_EQ(byPath, byWindow) << c.path;
    }

    // A memo entry is one line of the memo.
    std::vector<uint8_t> byPath(sizeof(DeviceParameters), 0), byWindow(byPath);
    // Entry [2] is the third line of the memo below. Both records start as zeros, so the two lines
    // "0" before it change nothing, and the entries after it have to stay zero for the records to
    // agree.
    record_paths::storeFieldText(*record_paths::findField(QStringLiteral("SpectrumCorrection[2]")), QStringLiteral("1.5E-3"), byPath.data());
    const QString memo = QStringLiteral("0\n0\n1.5E-3\n");
    parameter_fields::storeMemoLines(windowField("mmCorrection"), parameter_fields::linesOfMemoText(memo), {}, byWindow.data());
    EXPECT_EQ(byPath, byWindow);
}

TEST(RecordPaths, FlagsAndTheDetectorShowTheirByteAndTakeOnlyTheirValues)
{
    const DefaultLocale locale(pointLocale());
    std::vector<uint8_t> record(sizeof(DeviceParameters), 0);
    const RecordField &enable = *record_paths::findField(QStringLiteral("StandAlone.Meas.DarkCorrection.Enable"));
    // 7 is neither off nor on. Reading shows the stored byte as it is, although a typed value has
    // to be 0 or 1.
    record[enable.field.offset] = 7;
    EXPECT_EQ(record_paths::fieldText(enable, record.data()), QStringLiteral("7"));
    record_paths::storeFieldText(enable, QStringLiteral("1"), record.data());
    EXPECT_EQ(record[enable.field.offset], 1);

    const RecordField &sensor = *record_paths::findField(QStringLiteral("Detector.SensorType"));
    // 18 is the highest code that is taken; 19 is among the refused values further down.
    record_paths::storeFieldText(sensor, QStringLiteral("18"), record.data());
    EXPECT_EQ(record[sensor.field.offset], 18);
    EXPECT_EQ(record_paths::fieldText(sensor, record.data()), QStringLiteral("18"));
}

TEST(RecordPaths, TextAsShownKeepsTheExactBytes)
{
    const DefaultLocale locale(pointLocale());
    std::vector<uint8_t> record(sizeof(DeviceParameters), 0);
    const RecordField &intercept = *record_paths::findField(QStringLiteral("Detector.WaveLengthCalibration[0]"));
    // Singles near 199 lie 2^-16 apart, about 0.000015, and the field may show fewer digits than
    // that needs. Storing the text just as shown must leave the bytes alone, not replace them with
    // a rounded value.
    const float exact = 199.12345678f;
    std::memcpy(record.data() + intercept.field.offset, &exact, sizeof exact);
    const std::vector<uint8_t> before = record;
    record_paths::storeFieldText(intercept, record_paths::fieldText(intercept, record.data()), record.data());
    EXPECT_EQ(record, before);
}

TEST(RecordPaths, RefusedValuesLeaveTheRecordUnchanged)
{
    // With a decimal point in force, "1,5" is no number and is refused, not read as 15 or 1.5.
    const DefaultLocale locale(pointLocale());
    const struct {
        const char *path;
        const char *text;
        const char *message;
    } cases[] = {
        {"Detector.NrOfPixels", "12x", "'12x' is not a valid integer value"},
        {"Detector.Gain[0]", "1,5", "'1,5' is not a valid floating point value"},
        {"Detector.NLEnable", "2", "'2' is not 0 or 1"},
        {"Detector.SensorType", "19", "'19' is not a detector code from 1 to 18"},
        {"Detector.SensorType", "0", "'0' is not a detector code from 1 to 18"},
        {"StructureLength", "100", "StructureLength cannot be changed"},
        {"Detector.Reserved[0]", "1", "Detector.Reserved[0] cannot be changed"},
        {"Irradiance.Conversion[0]", "1E999", "Floating point overflow"},
        // Typed text is refused where the field would change it: cut, replaced or wrapped.
        {"UserFriendlyName", "日本語テスト", "'日' is not a Latin-1 character"},
        {"SDCard.FileRootName", "abcdefghij", "10 characters, at most 6"},
        {"StandAlone.Meas.IntegrationDelay", "1e20", "'1e20' is out of range (0 to 89478485302)"},
        {"StandAlone.Meas.IntegrationDelay", "-1", "'-1' is out of range (0 to 89478485302)"},
        {"StandAlone.Meas.IntegrationDelay", "", "'' is not a valid floating point value"},
    };
    for (const auto &c : cases) {
        // The filler makes a partial write visible: a refusal that comes after the first bytes are
        // stored fails the comparison below.
        std::vector<uint8_t> record(sizeof(DeviceParameters), 0x5A);
        const std::vector<uint8_t> before = record;
        try {
            // The text is decoded as UTF-8 because one case holds Japanese characters; the paths
            // are plain ASCII.
            record_paths::storeFieldText(*record_paths::findField(QLatin1String(c.path)), QString::fromUtf8(c.text),
                                         record.data());
            // Records the failure and goes on, so the record is still compared after a value was
            // wrongly taken.
            ADD_FAILURE() << c.path << " took " << c.text;
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.path;
        }
        EXPECT_EQ(record, before) << c.path;
    }
}

} // namespace
