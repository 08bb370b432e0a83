// The field table of the parameter window against the record layout, and the conversions that
// the window's controls do not show on their own.
#include "parameters/parameter_fields.h"

#include "mx7730.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using parameter_fields::Field;
using parameter_fields::Kind;

// Every byte of the known record is written back by exactly one field, apart from the length
// (never changed) and the four uninterpreted bytes at 180.
TEST(EEpromFieldTable, ReadBackFieldsCoverTheRecordOnce)
{
    // Counts for each byte how many read-back fields cover it: 0 shows a gap in the table, 2 an
    // overlap.
    std::vector<int> writers(sizeof(DeviceParameters), 0);
    for (const Field &field : parameter_fields::fields()) {
        // Asserted for fields that are not read back as well, and before the loop below, which
        // would otherwise count past the end of the vector.
        ASSERT_LE(field.offset + parameter_fields::sizeOf(field), sizeof(DeviceParameters))
            << (field.control ? field.control : "(no control)");
        if (!parameter_fields::isReadBack(field.kind))
            continue;
        for (std::size_t i = field.offset; i < field.offset + parameter_fields::sizeOf(field); ++i)
            ++writers[i];
    }
    for (std::size_t i = 0; i < writers.size(); ++i) {
        const bool untouched = i < 2 || (i >= 180 && i < 184);
        EXPECT_EQ(writers[i], untouched ? 0 : 1) << "byte " << i;
    }
}

TEST(EEpromFieldTable, ControlNamesAreUnique)
{
    // Controls and partners go into one set, so a partner may not repeat the name of another
    // field's control either. Both pointers may be null and are skipped then.
    std::set<std::string> names;
    for (const Field &field : parameter_fields::fields()) {
        if (field.control) {
            EXPECT_TRUE(names.insert(field.control).second) << field.control;
        }
        if (field.partner) {
            EXPECT_TRUE(names.insert(field.partner).second) << field.partner;
        }
    }
}

// The memo's own line count: a final line break adds no line, an empty memo has none.
TEST(EEpromMemoText, LastEmptyLineIsNoLine)
{
    // Only a single final break is dropped: "1\n\n" keeps its empty second line, and "\n" alone is
    // one empty line, while "" has none.
    const struct {
        const char *text;
        QStringList lines;
    } cases[] = {{"", {}}, {"1\n2\n", {"1", "2"}}, {"1\n\n", {"1", ""}}, {"1\n2", {"1", "2"}}, {"\n", {""}}};
    for (const auto &c : cases) {
        // Kept in a variable because the lines are views into this text and are valid only while
        // it lives.
        const QString text = QString::fromLatin1(c.text);
        QStringList lines;
        for (QStringView line : parameter_fields::linesOfMemoText(text))
            lines << line.toString();
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

// Looks a field up by its control only, not by its partner. It throws for an unknown name, so a
// misspelt or renamed control fails the test with that name instead of yielding some other field.
const Field &fieldNamed(const char *name)
{
    for (const Field &field : parameter_fields::fields())
        if (field.control && std::strcmp(field.control, name) == 0)
            return field;
    throw std::runtime_error(name);
}

TEST(EEpromMemoText, FailingLineIsNamedAndEarlierLinesAreConverted)
{
    std::vector<uint8_t> record(sizeof(DeviceParameters), 0);
    const Field &pixels = fieldNamed("mmDefPixels");
    try {
        const QString text = QStringLiteral("5\n6\nx7");
        parameter_fields::storeMemoLines(pixels, parameter_fields::linesOfMemoText(text), {}, record.data());
        FAIL() << "no error";
    } catch (const parameter_fields::MemoLineError &error) {
        EXPECT_EQ(error.line(), 2);
        EXPECT_EQ(error.message(), QStringLiteral("'x7' is not a valid integer value"));
    }
    // The lines are stored one by one, without undoing any when a later one fails: the second
    // entry already holds the 6. The cast to uint16_t reads the packed field by value, where
    // EXPECT_EQ would bind a reference to it.
    const auto &fields = *reinterpret_cast<const DeviceParameters *>(record.data());
    EXPECT_EQ(uint16_t(fields.Detector.DefectivePixels[1]), 6);
}

// Each width and signedness of the editor's integer fields: the ends are stored, one beyond is
// refused and leaves the field's bytes as they were.
TEST(EEpromIntegerFields, StoreTheirRangeAndRefuseBeyond)
{
    // Refused rows expect the fill pattern 5A in stored, which shows that nothing was written. The
    // same text gives different results by signedness: -1 reads back as 65535 from edtNrOfPixels
    // but as -1 from edtNrOfMeas, which in turn refuses 32768.
    const struct {
        const char *control;
        const char *typed;
        int64_t stored;         // read back as the field's width
        const char *failure;    // nullptr: stored
    } cases[] = {
        {"edtNrOfPixels", "65535", 65535, nullptr},
        {"edtNrOfPixels", "-1", 65535, nullptr},
        {"edtNrOfPixels", "-32768", 32768, nullptr},
        {"edtNrOfPixels", "70000", 0x5A5A, "'70000' is out of range (-32768 to 65535)"},
        {"edtNrOfPixels", "-32769", 0x5A5A, "'-32769' is out of range (-32768 to 65535)"},
        {"edtSpectrumType", "255", 255, nullptr},
        {"edtSpectrumType", "-1", 255, nullptr},
        {"edtSpectrumType", "-128", 128, nullptr},
        {"edtSpectrumType", "256", 0x5A, "'256' is out of range (-128 to 255)"},
        {"edtSpectrumType", "-129", 0x5A, "'-129' is out of range (-128 to 255)"},
        {"edtNrOfMeas", "32767", 32767, nullptr},
        {"edtNrOfMeas", "-32768", -32768, nullptr},
        {"edtNrOfMeas", "-1", -1, nullptr},
        {"edtNrOfMeas", "32768", 0x5A5A, "'32768' is out of range (-32768 to 32767)"},
        {"edtNrOfMeas", "65537", 0x5A5A, "'65537' is out of range (-32768 to 32767)"},
    };
    for (const auto &c : cases) {
        const Field &field = fieldNamed(c.control);
        // Filled with 5A and not with zeros, so that a field left alone can be told from one that
        // had 0 written to it.
        std::vector<uint8_t> record(sizeof(DeviceParameters), 0x5A);
        QString failure;
        try {
            parameter_fields::storeEditText(field, QString::fromLatin1(c.typed), record.data());
        } catch (const ConversionError &error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, QString::fromLatin1(c.failure ? c.failure : "")) << c.control << " " << c.typed;
        const uint8_t *at = record.data() + field.offset;
        // Puts the value together from its bytes, low byte first, as the field may lie at an odd
        // address. The signed case narrows to int16_t before widening, so FF FF becomes -1 and not
        // 65535.
        const int64_t stored = field.storage == parameter_fields::Storage::U8 ? int64_t(at[0])
            : field.storage == parameter_fields::Storage::I16 ? int64_t(int16_t(uint16_t(at[0] | at[1] << 8)))
                                                              : int64_t(uint16_t(at[0] | at[1] << 8));
        EXPECT_EQ(stored, c.stored) << c.control << " " << c.typed;
    }
}

TEST(EEpromMemoText, ALineBeyondItsFieldIsRefusedAtThatLine)
{
    std::vector<uint8_t> record(sizeof(DeviceParameters), 0);
    // 65535 is the highest value that fits and passes; 70000 has to be refused, since cut to 16
    // bits it would be stored as 4464, a believable pixel number.
    const QString text = QStringLiteral("5\n65535\n70000");
    try {
        parameter_fields::storeMemoLines(fieldNamed("mmDefPixels"), parameter_fields::linesOfMemoText(text), {},
                                         record.data());
        FAIL() << "no error";
    } catch (const parameter_fields::MemoLineError &error) {
        EXPECT_EQ(error.line(), 2);
        EXPECT_EQ(error.message(), QStringLiteral("'70000' is out of range (-32768 to 65535)"));
    }
}

}  // namespace
