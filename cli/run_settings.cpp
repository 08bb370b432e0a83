#include "run_settings.h"

#include "session/device_session.h"
#include "exit_codes.h"
#include "parameters/measurement_settings.h"
#include "parameter_record.h"
#include "text/text_conversion.h"

namespace {

// The settings the options describe, converted by the rules of the main window's fields; what
// the options leave out is what that window starts with, the stop pixel the device's last.
MeasurementSettings settingsOfOptions(const MeasureArguments &options, uint16_t pixels)
{
    MeasurementFields fields;
    MeasurementFieldTexts &texts = fields.texts;
    texts = startingFieldTexts(pixels);
    if (!options.startPixel.isEmpty())
        texts.startPixel = options.startPixel;
    if (!options.stopPixel.isEmpty())
        texts.stopPixel = options.stopPixel;
    if (!options.integrationTime.isEmpty())
        texts.integrationTime = options.integrationTime;
    if (!options.delay.isEmpty())
        texts.integrationDelay = options.delay;
    if (!options.averages.isEmpty())
        texts.nrOfAverages = options.averages;

    // Pixels and averages are checked as typed: the conversion keeps the low bits of a field,
    // which would turn a pixel beyond the device into another one inside it.
    const auto pixelOf = [pixels](const QString &text, const char *option) {
        bool ok = false;
        const int pixel = text.trimmed().toInt(&ok);
        if (!ok || pixel < 0 || pixel >= pixels)
            throw CommandError{ExitUsageError, QStringLiteral("--%1: '%2' is not a pixel of the device (0 to %3)")
                                                   .arg(QLatin1String(option), text)
                                                   .arg(pixels - 1)};
        return pixel;
    };
    if (pixelOf(texts.startPixel, "start-pixel") > pixelOf(texts.stopPixel, "stop-pixel"))
        throw CommandError{ExitUsageError, QStringLiteral("--start-pixel %1 is beyond --stop-pixel %2")
                                               .arg(texts.startPixel, texts.stopPixel)};
    // The field would keep the low 32 bits of a delay beyond it.
    try {
        nanosecondsTextToCounts(texts.integrationDelay, IntegrationDelayOffsetNs);
    } catch (const ConversionError &error) {
        throw CommandError{ExitUsageError, QStringLiteral("--delay: ") + error.message()};
    }
    bool ok = false;
    const int averages = texts.nrOfAverages.trimmed().toInt(&ok);
    if (!ok || averages < 1)
        throw CommandError{ExitUsageError, QStringLiteral("--averages: '%1' is not a number from 1 on").arg(texts.nrOfAverages)};
    try {
        return measurementSettingsFromFields(fields);
    } catch (const FieldConversionError &error) {
        throw CommandError{ExitUsageError, QLatin1String(error.control()) + QStringLiteral(": ") + error.message()};
    }
}

} // namespace

MeasurementSettings runSettings(DeviceSession &session, const MeasureArguments &options)
{
    const uint16_t pixels = session.device().PixelCount;
    if (!options.fromEeprom)
        return settingsOfOptions(options, pixels);
    ParameterRecord record;
    const ParameterRecord::ReadResult read = session.readParameters(record);
    if (!read.ok)
        throw CommandError{ExitDeviceError, parameterReadErrorText(read.code)};
    const MeasurementSettings settings = record.fields().StandAlone.Meas;
    if (settings.StartPixel > settings.StopPixel || settings.StopPixel >= pixels)
        throw CommandError{ExitDeviceError, QStringLiteral("The stand-alone pixel range %1-%2 is outside the device (0 to %3)")
                                                .arg(settings.StartPixel)
                                                .arg(settings.StopPixel)
                                                .arg(pixels - 1)};
    return settings;
}
