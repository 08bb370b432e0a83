#include "measurement_settings.h"

#include "number_format.h"
#include "text_conversion.h"

namespace {

// An integer field keeps the low bits of the typed value, with no range check: -1 in a 16-bit
// field is 65535, 70000 is 4464.
template <class Field>
Field lowBits(const QString &text)
{
    return static_cast<Field>(static_cast<uint32_t>(parseInteger(text)));
}

uint8_t flag(bool on)
{
    return on ? 1 : 0;
}

} // namespace

MeasurementSettings measurementSettingsFromFields(const MeasurementFields &fields)
{
    const MeasurementFieldTexts &t = fields.texts;
    const MeasurementFieldChecks &c = fields.checks;
    MeasurementSettings s{};
    s.StartPixel = lowBits<uint16_t>(t.startPixel);
    s.StopPixel = lowBits<uint16_t>(t.stopPixel);
    s.IntegrationTime = parseSingle(t.integrationTime);
    s.IntegrationDelay = nanosecondsToCounts(parseFloat(t.integrationDelay), IntegrationDelayOffsetNs);
    s.NrOfAverages = lowBits<uint32_t>(t.nrOfAverages);
    s.Trigger.Mode = flag(c.triggerHardware);
    s.Trigger.Source = flag(c.triggerSynchronized);
    s.Trigger.Type = flag(c.triggerLevel);
    s.SaturationDetection = lowBits<uint8_t>(t.saturationLevel);
    s.DarkCorrection.Enable = flag(c.darkCorrection);
    s.DarkCorrection.HistPercent = lowBits<uint8_t>(t.darkHist);
    s.Smoothing.SmoothPix = lowBits<uint16_t>(t.smoothPix);
    s.Smoothing.SmoothModel = lowBits<uint8_t>(t.smoothModel);
    s.Control.FlashesPerScan = lowBits<uint16_t>(t.flashesPerScan);
    s.Control.LaserDelay = nanosecondsToCounts(parseFloat(t.laserDelay), 0);
    s.Control.LaserWidth = nanosecondsToCounts(parseFloat(t.laserWidth), 0);
    s.Control.LaserWavelength = parseSingle(t.laserWavelength);
    s.Control.RamSpectra = lowBits<uint16_t>(t.ramSpectra);
    return s;
}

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

int16_t scanCountFromText(const QString &text)
{
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(parseInteger(text))));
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
