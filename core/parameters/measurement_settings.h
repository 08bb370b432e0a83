// The measurement settings fields as texts, and their conversion to and from the
// MeasurementSettings record: one description of the record's fields, shared by the main
// window's settings group and the parameter window's stand-alone page. No widgets here: the
// windows find their controls by the names of the description.
#pragma once

#include "parameters/parameter_fields.h"
#include "mx7730.h"
#include "text/text_conversion.h"

#include <QString>
#include <cstdint>
#include <vector>

// What the operator typed into the settings fields, and the check boxes that carry a flag.
struct MeasurementFieldTexts {
    QString startPixel;
    QString stopPixel;
    QString integrationTime;    // ms
    QString integrationDelay;   // ns
    QString nrOfAverages;
    QString saturationLevel;
    QString darkHist;           // %
    QString smoothModel;
    QString smoothPix;
    QString flashesPerScan;
    QString laserDelay;         // ns
    QString laserWidth;         // ns
    QString laserWavelength;    // nm
    QString ramSpectra;
};

struct MeasurementFieldChecks {
    bool triggerHardware = false;       // "Hardware" checked, else "Software"
    bool triggerSynchronized = false;   // "Synchronized" checked, else "External"
    bool triggerLevel = false;          // "Level" checked, else "Edge"
    bool darkCorrection = false;
};

struct MeasurementFields {
    MeasurementFieldTexts texts;
    MeasurementFieldChecks checks;
};

// The texts the main window's settings fields start with, the stop pixel a device's last of
// `pixels`: what a front end without those fields measures with where it is told nothing else.
MeasurementFieldTexts startingFieldTexts(uint16_t pixels);

// One field of the record: its control, storage and format (offsets within MeasurementSettings),
// and where its text or check mark lives in MeasurementFields. In the order the operator reads
// the form, which is the order of conversion.
struct MeasurementSettingsField {
    parameter_fields::Field field;
    QString MeasurementFieldTexts::*text = nullptr;     // edits
    bool MeasurementFieldChecks::*check = nullptr;      // check boxes; a trigger pair's named box
};
const std::vector<MeasurementSettingsField> &measurementSettingsFields();

// What a read of a stored record put into the fields, and that record: the display rounds
// (times to 2 decimals, the wavelength to 3, clock counts to whole nanoseconds, flags other than
// 0 and 1), so a field the operator left as shown stands for the exact value read.
struct ShownMeasurementSettings {
    MeasurementFields fields;
    MeasurementSettings settings{};
};

// A text of the form that does not convert, with the objectName of the field that holds it, so
// the window can take the operator there.
class FieldConversionError : public ConversionError {
public:
    FieldConversionError(const ConversionError &error, const char *control)
        : ConversionError(error.message()), m_control(control)
    {
    }
    const char *control() const { return m_control; }

private:
    const char *m_control;
};

// The record the fields describe. The texts are converted in the order the operator reads the
// form (start pixel, stop pixel, integration time and delay, averages, trigger, saturation,
// dark correction, smoothing pixels and model, flashes, laser delay, width and wavelength, RAM
// spectra), so the first field that does not convert is the one reported. An integer must fit
// its field (unsignedFieldRange); delays and widths become clock counts. With `shown`, a field whose
// text or box is still as shown keeps the value of `shown->settings` unconverted.
// Throws FieldConversionError.
MeasurementSettings measurementSettingsFromFields(const MeasurementFields &fields,
                                                 const ShownMeasurementSettings *shown = nullptr);

// The texts that show a stored record: integers unsigned, times with 2 decimals, the
// wavelength with 3, clock counts as whole nanoseconds.
MeasurementFieldTexts fieldTextsOfSettings(const MeasurementSettings &settings);

// The number of measurements passed to MXS_Measure: a signed 16-bit integer (-1 runs until
// stopped). Throws ConversionError, also for a number outside that range.
int16_t scanCountFromText(const QString &text);

// The board stores the spectra of one measurement in its RAM when RamSpectra is not 0; a run
// then has to be a single measurement. Whether `count` must be forced to 1, and the message
// that tells the operator so.
bool ramRuleForcesSingleScan(uint16_t ramSpectra, int16_t count);
QString ramRuleMessage(uint16_t ramSpectra);
