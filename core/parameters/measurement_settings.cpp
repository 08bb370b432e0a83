/*
 * Turns the texts and check marks of a settings form into a MeasurementSettings record, and a
 * record back into texts. One table, built once, ties each form field to a byte offset in the
 * record and to its member in MeasurementFields. Both directions walk that table and leave
 * parsing, formatting and byte layout to parameter_fields. On the way in, an earlier reading can
 * be passed along, and then just the fields that differ from it are converted. The remaining
 * functions cover the scan count, the RAM rule and the texts a form starts with.
 */
#include "parameters/measurement_settings.h"

#include "text/number_format.h"
#include "text/text_conversion.h"

namespace {

using parameter_fields::Field;
using parameter_fields::Kind;
using parameter_fields::Storage;
using T = MeasurementFieldTexts;
using C = MeasurementFieldChecks;

#define MEAS(member) offsetof(MeasurementSettings, member)

MeasurementSettingsField text(const char *control, Kind kind, Storage storage, std::size_t offset,
                              QString T::*member, int decimals = 0)
{
    // A text with decimals gets precision 7, so the integration time has precision 7 and 2
    // decimals. The other kinds used here get 0 and 0, which their formatting does not read.
    return {Field{control, kind, storage, offset, 1, decimals > 0 ? 7 : 0, decimals}, member};
}

// Hardware, Software, External, Synchronized, Edge, Level: the box set first is the one above.
MeasurementSettingsField pair(const char *oneBox, const char *zeroBox, bool zeroBoxFirst, std::size_t offset,
                              bool C::*member)
{
    // The row carries the name of the box that stands for 1: checked stores 1, unchecked stores 0,
    // which is the partner's state.
    return {Field{oneBox, Kind::TriggerPair, Storage::U8, offset, 1, 0, 0, zeroBox, zeroBoxFirst}, nullptr, member};
}

std::vector<MeasurementSettingsField> buildFields()
{
    using S = Storage;
    // Row order decides which bad field is reported, because conversion stops at the first one
    // that throws. Each row sets either a text or a check member, and the loops below tell the two
    // apart by a null text pointer.
    return {
        text("edtStartPixel", Kind::Integer, S::U16, MEAS(StartPixel), &T::startPixel),
        text("edtStopPixel", Kind::Integer, S::U16, MEAS(StopPixel), &T::stopPixel),
        text("edtIntegrationTime", Kind::Fixed, S::F32, MEAS(IntegrationTime), &T::integrationTime, 2),
        text("edtIntegrationDelay", Kind::IntegrationDelay, S::U32, MEAS(IntegrationDelay), &T::integrationDelay),
        text("edtNrOfAverages", Kind::Integer, S::U32, MEAS(NrOfAverages), &T::nrOfAverages),
        pair("chkTrigModeHw", "chkTrigModeSw", false, MEAS(Trigger.Mode), &C::triggerHardware),
        pair("chkTrigSourceSync", "chkTrigSourceExtHw", true, MEAS(Trigger.Source), &C::triggerSynchronized),
        pair("chkTrigTypeLevel", "chkTrigTypeEdge", true, MEAS(Trigger.Type), &C::triggerLevel),
        text("edtSaturationLevel", Kind::Integer, S::U8, MEAS(SaturationDetection), &T::saturationLevel),
        {Field{"chkEnableDarkCorrection", Kind::CheckExactlyOne, S::U8, MEAS(DarkCorrection.Enable)}, nullptr,
         &C::darkCorrection},
        text("edtDarkHist", Kind::Integer, S::U8, MEAS(DarkCorrection.HistPercent), &T::darkHist),
        text("edtSmoothPix", Kind::Integer, S::U16, MEAS(Smoothing.SmoothPix), &T::smoothPix),
        text("edtSmoothModel", Kind::Integer, S::U8, MEAS(Smoothing.SmoothModel), &T::smoothModel),
        text("edtFlashesPerScan", Kind::Integer, S::U16, MEAS(Control.FlashesPerScan), &T::flashesPerScan),
        text("edtLaserDelay", Kind::LaserTime, S::U32, MEAS(Control.LaserDelay), &T::laserDelay),
        text("edtLaserWidth", Kind::LaserTime, S::U32, MEAS(Control.LaserWidth), &T::laserWidth),
        text("edtLaserWavelength", Kind::Fixed, S::F32, MEAS(Control.LaserWavelength), &T::laserWavelength, 3),
        text("edtRamSpectra", Kind::Integer, S::U16, MEAS(Control.RamSpectra), &T::ramSpectra),
    };
}

#undef MEAS

uint8_t *bytesOf(MeasurementSettings &settings)
{
    return reinterpret_cast<uint8_t *>(&settings);
}

const uint8_t *bytesOf(const MeasurementSettings &settings)
{
    return reinterpret_cast<const uint8_t *>(&settings);
}

} // namespace

const std::vector<MeasurementSettingsField> &measurementSettingsFields()
{
    static const std::vector<MeasurementSettingsField> table = buildFields();
    return table;
}

MeasurementSettings measurementSettingsFromFields(const MeasurementFields &fields, const ShownMeasurementSettings *shown)
{
    // Starts from the record shown, so that every field left as shown keeps its exact bytes.
    MeasurementSettings settings = shown ? shown->settings : MeasurementSettings{};
    uint8_t *record = bytesOf(settings);
    for (const MeasurementSettingsField &row : measurementSettingsFields()) {
        if (row.text) {
            const QString &typed = fields.texts.*row.text;
            // Without a shown record every text is converted. With one, an integration time stored
            // as 100.004 and shown as 100.00 stays 100.004 until its text is edited.
            if (!shown || typed != shown->fields.texts.*row.text) {
                try {
                    parameter_fields::storeEditText(row.field, typed, record);
                } catch (const ConversionError &error) {
                    // The control names are string literals in the table, so the pointer kept by
                    // the exception stays valid after unwinding.
                    throw FieldConversionError(error, row.field.control);
                }
            }
        } else {
            // The boxes of a pair always move together here, so the named box tells whether it moved.
            const bool checked = fields.checks.*row.check;
            // A trigger byte of 2 leaves the named box clear. While the box is as shown the 2
            // survives; storing it regardless would turn it into 0.
            if (!shown || checked != shown->fields.checks.*row.check)
                parameter_fields::storeCheck(row.field, checked, record);
        }
    }
    return settings;
}

MeasurementFieldTexts fieldTextsOfSettings(const MeasurementSettings &settings)
{
    MeasurementFieldTexts texts;
    for (const MeasurementSettingsField &row : measurementSettingsFields()) {
        // Check rows are skipped, so the trigger and dark correction flags have to be read by
        // other means.
        if (row.text)
            texts.*row.text = parameter_fields::editText(row.field, bytesOf(settings));
    }
    return texts;
}

int16_t scanCountFromText(const QString &text)
{
    // A number outside the range throws before the cast, so the narrowing cannot change the value.
    return static_cast<int16_t>(parseIntegerInRange(text, signedFieldRange(16)));
}

bool ramRuleForcesSingleScan(uint16_t ramSpectra, int16_t count)
{
    return ramSpectra != 0 && count != 1;
}

QString ramRuleMessage(uint16_t ramSpectra)
{
    return formatInteger(ramSpectra) + QStringLiteral(" scans will be stored to RAM ") + QLatin1Char('\r')
        + QStringLiteral("The number of measurements (a_Nmsr in MXS_Measure) has been set to 1");
}

MeasurementFieldTexts startingFieldTexts(uint16_t pixels)
{
    MeasurementFieldTexts texts;
    texts.startPixel = QStringLiteral("0");
    // 2048 pixels give the stop pixel 2047. A count of 0 gives 0 instead of -1, which the unsigned
    // field could not hold.
    texts.stopPixel = QString::number(pixels > 0 ? pixels - 1 : 0);
    texts.integrationTime = QStringLiteral("100");
    texts.integrationDelay = QStringLiteral("0");
    texts.nrOfAverages = QStringLiteral("1");
    texts.saturationLevel = QStringLiteral("0");
    texts.darkHist = QStringLiteral("100");
    texts.smoothModel = QStringLiteral("0");
    texts.smoothPix = QStringLiteral("0");
    texts.flashesPerScan = QStringLiteral("0");
    texts.laserDelay = QStringLiteral("0");
    texts.laserWidth = QStringLiteral("10000");
    texts.laserWavelength = QStringLiteral("785");
    texts.ramSpectra = QStringLiteral("0");
    return texts;
}
