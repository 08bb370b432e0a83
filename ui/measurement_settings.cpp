/*
 * Translates measurement settings into form texts, and form contents back into settings. On the
 * way back, a field that still matches what was last shown keeps its stored value, and a field
 * that differs is parsed, so rounding in the display does not alter settings nobody edited. The
 * scan count and its rule about RAM spectra are separate helpers that hold no state.
 */
#include "measurement_settings.h"

#include "number_format.h"
#include "text_conversion.h"

namespace {

// An integer field keeps the low bits of the typed value, with no range check: -1 in a 16-bit
// field is 65535, 70000 is 4464.
template <class Field>
Field lowBits(const QString &text)
{
    // Unsigned conversions wrap, first modulo 2^32 and then modulo the width of the field: 300 in
    // an 8-bit field becomes 300 - 256 = 44.
    return static_cast<Field>(static_cast<uint32_t>(parseInteger(text)));
}

uint8_t flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

MeasurementSettings measurementSettingsFromFields(const MeasurementFields &fields, const ShownMeasurementSettings *shown)
{
    using T = MeasurementFieldTexts;
    using C = MeasurementFieldChecks;
    const MeasurementFieldTexts &t = fields.texts;
    const MeasurementFieldChecks &c = fields.checks;
    // Without a last showing this is false for every field, so all texts are parsed. The member
    // pointer picks the same text from both sides of the comparison.
    const auto unedited = [&](QString T::*text) { return shown && t.*text == shown->fields.texts.*text; };
    const auto untouched = [&](bool C::*check) { return shown && c.*check == shown->fields.checks.*check; };
    // The defaults only fill the variable: with no last showing, neither test lets a value from
    // here through.
    const MeasurementSettings kept = shown ? shown->settings : MeasurementSettings{};

    MeasurementSettings s{};
    s.StartPixel = unedited(&T::startPixel) ? kept.StartPixel : lowBits<uint16_t>(t.startPixel);
    s.StopPixel = unedited(&T::stopPixel) ? kept.StopPixel : lowBits<uint16_t>(t.stopPixel);
    s.IntegrationTime = unedited(&T::integrationTime) ? kept.IntegrationTime : parseSingle(t.integrationTime);
    // The field is in nanoseconds and the setting in counts. This delay is converted with an
    // offset, while the laser delay and width below pass 0.
    s.IntegrationDelay = unedited(&T::integrationDelay)
        ? kept.IntegrationDelay
        : nanosecondsToCounts(parseFloat(t.integrationDelay), IntegrationDelayOffsetNs);
    s.NrOfAverages = unedited(&T::nrOfAverages) ? kept.NrOfAverages : lowBits<uint32_t>(t.nrOfAverages);
    // The boxes of a pair always move together here, so the named box tells whether it moved.
    s.Trigger.Mode = untouched(&C::triggerHardware) ? kept.Trigger.Mode : flag(c.triggerHardware);
    s.Trigger.Source = untouched(&C::triggerSynchronized) ? kept.Trigger.Source : flag(c.triggerSynchronized);
    // flag() yields only 0 or 1, so any other stored code survives only while its box is
    // unchanged.
    s.Trigger.Type = untouched(&C::triggerLevel) ? kept.Trigger.Type : flag(c.triggerLevel);
    s.SaturationDetection =
        unedited(&T::saturationLevel) ? kept.SaturationDetection : lowBits<uint8_t>(t.saturationLevel);
    s.DarkCorrection.Enable = untouched(&C::darkCorrection) ? kept.DarkCorrection.Enable : flag(c.darkCorrection);
    s.DarkCorrection.HistPercent =
        unedited(&T::darkHist) ? kept.DarkCorrection.HistPercent : lowBits<uint8_t>(t.darkHist);
    s.Smoothing.SmoothPix = unedited(&T::smoothPix) ? kept.Smoothing.SmoothPix : lowBits<uint16_t>(t.smoothPix);
    s.Smoothing.SmoothModel =
        unedited(&T::smoothModel) ? kept.Smoothing.SmoothModel : lowBits<uint8_t>(t.smoothModel);
    s.Control.FlashesPerScan =
        unedited(&T::flashesPerScan) ? kept.Control.FlashesPerScan : lowBits<uint16_t>(t.flashesPerScan);
    s.Control.LaserDelay =
        unedited(&T::laserDelay) ? kept.Control.LaserDelay : nanosecondsToCounts(parseFloat(t.laserDelay), 0);
    s.Control.LaserWidth =
        unedited(&T::laserWidth) ? kept.Control.LaserWidth : nanosecondsToCounts(parseFloat(t.laserWidth), 0);
    s.Control.LaserWavelength =
        unedited(&T::laserWavelength) ? kept.Control.LaserWavelength : parseSingle(t.laserWavelength);
    s.Control.RamSpectra = unedited(&T::ramSpectra) ? kept.Control.RamSpectra : lowBits<uint16_t>(t.ramSpectra);
    return s;
}

// Gives the texts only, not the check states. Delays are turned from counts into nanoseconds, the
// reverse of the conversion above.
MeasurementFieldTexts fieldTextsOfSettings(const MeasurementSettings &s)
{
    MeasurementFieldTexts t;
    t.startPixel = formatInteger(s.StartPixel);
    t.stopPixel = formatInteger(s.StopPixel);
    t.integrationTime = formatFixed(s.IntegrationTime, 7, 2);
    t.integrationDelay = formatFixed(integrationDelayCountsToNanoseconds(s.IntegrationDelay), 7, 0);
    t.nrOfAverages = formatInteger(s.NrOfAverages);
    t.saturationLevel = formatInteger(s.SaturationDetection);
    t.darkHist = formatInteger(s.DarkCorrection.HistPercent);
    t.smoothModel = formatInteger(s.Smoothing.SmoothModel);
    t.smoothPix = formatInteger(s.Smoothing.SmoothPix);
    t.flashesPerScan = formatInteger(s.Control.FlashesPerScan);
    t.laserDelay = formatFixed(countsToNanoseconds(s.Control.LaserDelay), 7, 0);
    t.laserWidth = formatFixed(countsToNanoseconds(s.Control.LaserWidth), 7, 0);
    t.laserWavelength = formatFixed(s.Control.LaserWavelength, 7, 3);
    t.ramSpectra = formatInteger(s.Control.RamSpectra);
    return t;
}

// Keeps the low 16 bits and reads them as signed: 65535 gives -1, and 40000 gives 40000 - 65536 =
// -25536.
int16_t scanCountFromText(const QString &text)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(parseInteger(text))));
}

// With spectra going to RAM, any count but 1 triggers the rule, 0 and negative counts included;
// with ramSpectra 0 it never applies.
bool ramRuleForcesSingleScan(uint16_t ramSpectra, int16_t count)
{
    return ramSpectra != 0 && count != 1;
}

// Only builds the text; setting the count to 1 is left to the caller.
QString ramRuleMessage(uint16_t ramSpectra)
{
    return formatInteger(ramSpectra) + QStringLiteral(" scans will be stored to RAM ") + QLatin1Char('\r')
        + QStringLiteral("The number of measurements (a_Nmsr in MXS_Measure) has been set to 1");
}
