// The settings fields to the record and back: byte layout, conversions, the order in which a bad
// field is found, the scan count and the RAM rule.
#include "parameters/measurement_settings.h"
#include "qstring_printer.h"
#include "text/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

// The records are packed: a unary + reads a field by value, where EXPECT_EQ would bind a
// misaligned reference to it.
namespace {

// The texts and boxes the main window shows at start.
MeasurementFields defaultFields()
{
    MeasurementFields f;
    f.texts.startPixel = "0";
    f.texts.stopPixel = "2047";
    f.texts.integrationTime = "100";
    f.texts.integrationDelay = "0";
    f.texts.nrOfAverages = "1";
    f.texts.saturationLevel = "0";
    f.texts.darkHist = "100";
    f.texts.smoothModel = "0";
    f.texts.smoothPix = "0";
    f.texts.flashesPerScan = "0";
    f.texts.laserDelay = "0";
    f.texts.laserWidth = "10000";
    f.texts.laserWavelength = "785";
    f.texts.ramSpectra = "0";
    return f;
}

// Copies the record as raw bytes, so that a comparison also covers field order, widths and
// packing, which comparing single fields would not show.
std::vector<uint8_t> bytesOf(const MeasurementSettings &settings)
{
    std::vector<uint8_t> bytes(sizeof settings);
    std::memcpy(bytes.data(), &settings, sizeof settings);
    return bytes;
}

// Gives the message of a ConversionError, or an empty text when the conversion succeeds, so a bad
// input that is accepted fails the comparison with the expected message. Other exceptions pass
// through and fail the test.
QString failureOf(const std::function<void()> &conversion)
{
    try {
        conversion();
    } catch (const ConversionError &error) {
        return error.message();
    }
    return {};
}

TEST(MeasurementSettingsFromFields, DefaultFieldsGiveTheKnownRecord)
{
    // Little-endian, 41 bytes without padding. FF 07 is stop pixel 2047, 00 00 C8 42 is 100.0 as a
    // float, the following 01 is the integration delay, which is 1 count even for 0 ns, and 64 is
    // the 100 percent of darkHist. Near the end, E0 01 00 00 is the laser width of 480 counts for
    // 10000 ns, and 00 40 44 44 is 785.0.
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0xFF, 0x07, 0x00, 0x00, 0xC8, 0x42, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00, 0x00, 0x40, 0x44, 0x44, 0x00, 0x00};
    EXPECT_EQ(bytesOf(measurementSettingsFromFields(defaultFields())), expected);
}

// A field accepts the signed and the unsigned range of its width together, and a negative number
// is stored as its two's complement bits: -1 in 16 bits reads back as 65535, -128 in 8 bits as
// 128, and -2 in 16 bits as 65534.
TEST(MeasurementSettingsFromFields, IntegersAtTheEndsOfTheirFieldAreStored)
{
    MeasurementFields f = defaultFields();
    f.texts.startPixel = "-1";
    f.texts.stopPixel = "65535";
    f.texts.nrOfAverages = "-1";
    f.texts.saturationLevel = "255";
    f.texts.darkHist = "-128";
    f.texts.smoothPix = "-32768";
    f.texts.smoothModel = "-1";
    f.texts.flashesPerScan = "-2";
    f.texts.ramSpectra = "65535";
    const MeasurementSettings s = measurementSettingsFromFields(f);
    EXPECT_EQ(+s.StartPixel, 65535);
    EXPECT_EQ(+s.StopPixel, 65535);
    EXPECT_EQ(+s.NrOfAverages, 4294967295u);
    EXPECT_EQ(+s.SaturationDetection, 255);
    EXPECT_EQ(+s.DarkCorrection.HistPercent, 128);
    EXPECT_EQ(+s.Smoothing.SmoothPix, 32768);
    EXPECT_EQ(+s.Smoothing.SmoothModel, 255);
    EXPECT_EQ(+s.Control.FlashesPerScan, 65534);
    EXPECT_EQ(+s.Control.RamSpectra, 65535);
}

TEST(MeasurementSettingsFromFields, AnIntegerBeyondItsFieldIsRefusedAtThatField)
{
    const struct {
        // A pointer to member, so that each row can pick the one text it spoils while all the
        // others keep their defaults.
        QString MeasurementFieldTexts::*text;
        const char *typed;
        const char *control;
        const char *message;
    } cases[] = {
        {&MeasurementFieldTexts::stopPixel, "70000", "edtStopPixel", "'70000' is out of range (-32768 to 65535)"},
        {&MeasurementFieldTexts::startPixel, "-32769", "edtStartPixel", "'-32769' is out of range (-32768 to 65535)"},
        {&MeasurementFieldTexts::saturationLevel, "300", "edtSaturationLevel", "'300' is out of range (-128 to 255)"},
        {&MeasurementFieldTexts::darkHist, "-129", "edtDarkHist", "'-129' is out of range (-128 to 255)"},
        {&MeasurementFieldTexts::ramSpectra, "65536", "edtRamSpectra", "'65536' is out of range (-32768 to 65535)"},
    };
    for (const auto &c : cases) {
        MeasurementFields f = defaultFields();
        f.texts.*c.text = QString::fromLatin1(c.typed);
        try {
            measurementSettingsFromFields(f);
            // Reached only when the bad text was accepted. It records the failure and lets the
            // loop go on to the remaining rows.
            ADD_FAILURE() << c.typed << " accepted";
        } catch (const FieldConversionError &error) {
            // The error also carries the name of the control, so a caller can tell which field of
            // the window was refused.
            EXPECT_STREQ(error.control(), c.control);
            EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
        }
    }
}

TEST(MeasurementSettingsFromFields, NanosecondsBecomeClockCountsHalvesToEven)
{
    // A count is 1000/48 ns, about 20.83 ns. For the laser fields 31.25 ns is exactly 1.5 counts
    // and becomes 2, while 93.75 ns is exactly 4.5 and becomes 4, the even neighbour. The
    // integration delay adds 20.84 ns first: 31.25 becomes 52.09 ns or 2.5003 counts, which is
    // just past the half and gives 3; 93.75 gives 5.5003 and so 6.
    struct Case {
        const char *ns;
        uint32_t integrationDelay;   // with its 20.84 ns offset
        uint32_t laserCounts;        // without
    };
    const Case cases[] = {
        {"0", 1, 0}, {"100", 6, 5}, {"31.25", 3, 2}, {"93.75", 6, 4}, {"10000", 481, 480},
    };
    for (const Case &c : cases) {
        MeasurementFields f = defaultFields();
        f.texts.integrationDelay = c.ns;
        f.texts.laserDelay = c.ns;
        f.texts.laserWidth = c.ns;
        const MeasurementSettings s = measurementSettingsFromFields(f);
        EXPECT_EQ(+s.IntegrationDelay, c.integrationDelay) << c.ns;
        EXPECT_EQ(+s.Control.LaserDelay, c.laserCounts) << c.ns;
        EXPECT_EQ(+s.Control.LaserWidth, c.laserCounts) << c.ns;
    }
}

TEST(MeasurementSettingsFromFields, FlagsComeFromTheCheckBoxes)
{
    MeasurementFields f = defaultFields();
    f.checks = {true, true, true, true};
    const MeasurementSettings on = measurementSettingsFromFields(f);
    EXPECT_EQ(+on.Trigger.Mode, 1);
    EXPECT_EQ(+on.Trigger.Source, 1);
    EXPECT_EQ(+on.Trigger.Type, 1);
    EXPECT_EQ(+on.DarkCorrection.Enable, 1);
    // Clears the second and the fourth box only, which must turn off Trigger.Source and
    // DarkCorrection.Enable; with all boxes set, swapped flags would go unnoticed.
    f.checks = {true, false, true, false};
    const MeasurementSettings mixed = measurementSettingsFromFields(f);
    EXPECT_EQ(+mixed.Trigger.Source, 0);
    EXPECT_EQ(+mixed.DarkCorrection.Enable, 0);
}

TEST(MeasurementSettingsFromFields, TheFirstBadFieldInReadingOrderIsReported)
{
    // Each field made bad together with every field read after it: the message names this one.
    QString MeasurementFieldTexts::*const order[] = {
        &MeasurementFieldTexts::startPixel,      &MeasurementFieldTexts::stopPixel,
        &MeasurementFieldTexts::integrationTime, &MeasurementFieldTexts::integrationDelay,
        &MeasurementFieldTexts::nrOfAverages,    &MeasurementFieldTexts::saturationLevel,
        &MeasurementFieldTexts::darkHist,        &MeasurementFieldTexts::smoothPix,
        &MeasurementFieldTexts::smoothModel,     &MeasurementFieldTexts::flashesPerScan,
        &MeasurementFieldTexts::laserDelay,      &MeasurementFieldTexts::laserWidth,
        &MeasurementFieldTexts::laserWavelength, &MeasurementFieldTexts::ramSpectra,
    };
    const std::size_t count = std::size(order);
    // With first = 12 the last two texts are bad12 and bad13, and the message must name bad12.
    // Were a later field read earlier, its higher number would appear instead. The compared start
    // of the message fits integer and floating point fields alike.
    for (std::size_t first = 0; first < count; ++first) {
        MeasurementFields f = defaultFields();
        for (std::size_t i = first; i < count; ++i)
            f.texts.*order[i] = QStringLiteral("bad%1").arg(i);
        const QString message = failureOf([&] { measurementSettingsFromFields(f); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("'bad%1' is not a valid ").arg(first))) << first;
    }
}

// No locale is set here, so the conversion follows the process's default, which has to use the
// point: the comma is then refused, not taken as a separator or cut off.
TEST(MeasurementSettingsFromFields, FloatsNeedTheLocaleSeparator)
{
    MeasurementFields f = defaultFields();
    f.texts.integrationTime = "2,5";
    EXPECT_EQ(failureOf([&] { measurementSettingsFromFields(f); }),
              QStringLiteral("'2,5' is not a valid floating point value"));
    f.texts.integrationTime = "2.5";
    EXPECT_EQ(+measurementSettingsFromFields(f).IntegrationTime, 2.5f);
}

TEST(FieldTextsOfSettings, ShowsTheStoredRecord)
{
    // The record is made from the default texts, so this is the way there and back. The
    // integration delay of 0 ns was stored as 1 count and shows as 0 again, because the offset is
    // taken off when it is shown.
    MeasurementSettings s = measurementSettingsFromFields(defaultFields());
    MeasurementFieldTexts t = fieldTextsOfSettings(s);
    EXPECT_EQ(t.startPixel, "0");
    EXPECT_EQ(t.stopPixel, "2047");
    EXPECT_EQ(t.integrationTime, "100.00");
    EXPECT_EQ(t.integrationDelay, "0");
    EXPECT_EQ(t.nrOfAverages, "1");
    EXPECT_EQ(t.saturationLevel, "0");
    EXPECT_EQ(t.darkHist, "100");
    EXPECT_EQ(t.smoothModel, "0");
    EXPECT_EQ(t.smoothPix, "0");
    EXPECT_EQ(t.flashesPerScan, "0");
    EXPECT_EQ(t.laserDelay, "0");
    EXPECT_EQ(t.laserWidth, "10000");
    EXPECT_EQ(t.laserWavelength, "785.000");
    EXPECT_EQ(t.ramSpectra, "0");

    // 0 counts less the 20.84 ns offset is -20.84, shown as -21. The laser delay has no offset: 6
    // counts are 125 ns. The largest width is about 8.9E10 ns, whose integer part is longer than
    // seven digits and so takes the exponent form.
    s.IntegrationDelay = 0;
    s.Control.LaserDelay = 6;
    s.Control.LaserWidth = 0xFFFFFFFF;
    s.NrOfAverages = 0xFFFFFFFF;
    s.Control.RamSpectra = 65535;
    s.IntegrationTime = 0.126f;
    t = fieldTextsOfSettings(s);
    EXPECT_EQ(t.integrationDelay, "-21");
    EXPECT_EQ(t.laserDelay, "125");
    EXPECT_EQ(t.laserWidth, "8.947849E10");
    EXPECT_EQ(t.nrOfAverages, "4294967295");
    EXPECT_EQ(t.ramSpectra, "65535");
    EXPECT_EQ(t.integrationTime, "0.13");

    // 6 counts are 125 ns, less 20.84 ns is 104.16, shown without decimals.
    s.IntegrationDelay = 6;
    EXPECT_EQ(fieldTextsOfSettings(s).integrationDelay, "104");
}

TEST(ScanCountFromText, TakesTheSignedSixteenBitRange)
{
    const std::pair<const char *, int16_t> cases[] = {
        {"-1", -1}, {"1", 1}, {"100", 100}, {"32767", 32767}, {"-32768", -32768}, {"0", 0},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(scanCountFromText(text), count) << text;
    EXPECT_EQ(failureOf([] { scanCountFromText("ten"); }), QStringLiteral("'ten' is not a valid integer value"));
    // Unlike the 16-bit fields of the record, the scan count does not accept the unsigned range,
    // so 65535 is refused and does not become -1. Cut to 16 bits, 65537 would turn into a
    // plausible count of 1.
    for (const char *beyond : {"32768", "-32769", "65535", "65537"})
        EXPECT_EQ(failureOf([&] { scanCountFromText(beyond); }),
                  QStringLiteral("'%1' is out of range (-32768 to 32767)").arg(QLatin1String(beyond)));
}

// The rule applies when spectra go to RAM and the count is anything but 1, endless (-1) and 0
// included. With no RAM spectra the count is left alone, whatever it is.
TEST(RamRule, ForcesOneScanWhenSpectraGoToRam)
{
    EXPECT_TRUE(ramRuleForcesSingleScan(5, -1));
    EXPECT_TRUE(ramRuleForcesSingleScan(5, 0));
    EXPECT_TRUE(ramRuleForcesSingleScan(65535, 100));
    EXPECT_FALSE(ramRuleForcesSingleScan(5, 1));
    EXPECT_FALSE(ramRuleForcesSingleScan(0, -1));
    EXPECT_EQ(ramRuleMessage(5), QStringLiteral("5 scans will be stored to RAM \rThe number of measurements "
                                                "(a_Nmsr in MXS_Measure) has been set to 1"));
}

} // namespace
