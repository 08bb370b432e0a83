/*
 * Moves parameters between the bytes of a record and the controls of a form. A table built once
 * gives each control its kind, storage, offset, count and number format; the load and store
 * functions take one row and a pointer to the start of the record, and act by the row's kind.
 * Edits pass through editText() and storeEditText(), boxes through isChecked() and storeCheck(),
 * multi-line tables through memoText() and storeMemoLines(). Offsets are relative to the record
 * passed in, so rows of measurementSettingsFields() go with a MeasurementSettings record and rows
 * of fields() with a DeviceParameters record.
 */
#include "parameters/parameter_fields.h"

#include "detector_names.h"
#include "parameters/measurement_settings.h"
#include "mx7730.h"
#include "text/number_format.h"

#include <cstring>

namespace parameter_fields {

namespace {

#define AT(member) offsetof(DeviceParameters, member)
#define MEAS(member) offsetof(DeviceParameters, StandAlone.Meas.member)

Field edit(const char *control, Kind kind, Storage storage, std::size_t offset)
{
    return {control, kind, storage, offset};
}

Field integer(const char *control, Storage storage, std::size_t offset)
{
    return {control, Kind::Integer, storage, offset};
}

Field fixed(const char *control, Storage storage, std::size_t offset, int precision, int decimals)
{
    return {control, Kind::Fixed, storage, offset, 1, precision, decimals};
}

Field scientific(const char *control, Storage storage, std::size_t offset, int precision)
{
    return {control, Kind::Scientific, storage, offset, 1, precision};
}

Field check(const char *control, std::size_t offset)
{
    return {control, Kind::Check, Storage::U8, offset};
}

std::vector<Field> buildFields()
{
    using S = Storage;
    // Array elements have no row type of their own: their offset is the array's offset plus index
    // times element size, so edtWLX3 lies 12 bytes into the wavelength calibration.
    constexpr std::size_t F32 = sizeof(float);
    constexpr std::size_t F64 = sizeof(double);
    std::vector<Field> table = {
        // Above the pages
        edit("edtLength", Kind::ShownInteger, S::U16, AT(StructureLength)),
        integer("edtVersion", S::U16, AT(StructureVersion)),
        {"edtUserFriendly", Kind::Name, S::Chars, AT(UserFriendlyName), 64},
        // Detector
        {"cbDetectorType", Kind::DetectorList, S::U8, AT(Detector.SensorType)},
        integer("edtNrOfPixels", S::U16, AT(Detector.NrOfPixels)),
        fixed("edtWLX0", S::F32, AT(Detector.WaveLengthCalibration), 8, 6),
        fixed("edtWLX1", S::F32, AT(Detector.WaveLengthCalibration) + F32, 8, 6),
        scientific("edtWLX2", S::F32, AT(Detector.WaveLengthCalibration) + 2 * F32, 8),
        scientific("edtWLX3", S::F32, AT(Detector.WaveLengthCalibration) + 3 * F32, 8),
        scientific("edtWLX4", S::F32, AT(Detector.WaveLengthCalibration) + 4 * F32, 8),
        fixed("edtGain1", S::F32, AT(Detector.Gain), 7, 2),
        fixed("edtGain2", S::F32, AT(Detector.Gain) + F32, 7, 2),
        fixed("edtOffset1", S::F32, AT(Detector.Offset), 7, 2),
        fixed("edtOffset2", S::F32, AT(Detector.Offset) + F32, 7, 2),
        fixed("edtExtOffset", S::F32, AT(Detector.ExtOffset), 7, 2),
    };
    const char *const nonLinearity[] = {"edtNLX0", "edtNLX1", "edtNLX2", "edtNLX3",
                                        "edtNLX4", "edtNLX5", "edtNLX6", "edtNLX7"};
    // These coefficients are doubles, so the step is 8 bytes and edtNLX3 starts 24 bytes into the
    // array. A step of F32 would make the rows overlap.
    for (std::size_t i = 0; i < 8; ++i)
        table.push_back(scientific(nonLinearity[i], S::F64, AT(Detector.NLCalibration) + i * F64, 8));
    table.insert(table.end(), {
        check("chkEnableNL", AT(Detector.NLEnable)),
        fixed("edtNLLow", S::F64, AT(Detector.LoCounts), 7, 2),
        fixed("edtNLHigh", S::F64, AT(Detector.HiCounts), 7, 2),
        {"mmDefPixels", Kind::IntegerLines, S::U16, AT(Detector.DefectivePixels), 30},
        // StandAlone
        check("chkEnableStandAlone", AT(StandAlone.Enable)),
    });
    // The stand-alone measurement set-up, described once for both windows. The board's RAM
    // spectra are not edited here: always stored as 0, and shown as such.
    for (const MeasurementSettingsField &row : measurementSettingsFields()) {
        // A copy, because the offset and kind change below while the shared table must keep its
        // own values.
        Field field = row.field;
        // Moves the offset from the start of MeasurementSettings to the start of DeviceParameters.
        // The comparison below relies on this having been done.
        field.offset += AT(StandAlone.Meas);
        if (field.offset == MEAS(Control.RamSpectra)) {
            // Two rows cover the same bytes: this one has no control and exists to store the 0,
            // the next one has the control and just displays 0.
            table.push_back({nullptr, Kind::AlwaysZero, S::U16, field.offset});
            field.kind = Kind::ShownZero;
        }
        table.push_back(field);
    }
    // The date number and the time number each appear in four rows at one offset. The Integer row
    // carries the value; the day, month, year and clock rows display parts of it and are not read
    // back, otherwise several controls would compete for the same two bytes.
    table.insert(table.end(), {
        integer("edtNrOfMeas", S::I16, AT(StandAlone.NrOfMeasurements)),
        check("chkEnableSDCard", AT(SDCard.Enable)),
        integer("edtSpectrumType", S::U8, AT(SDCard.SpectrumType)),
        {"edtFileRootName", Kind::Name, S::Chars, AT(SDCard.FileRootName), 6},
        integer("edtDateNr", S::U16, AT(SDCard.TimeStamp.DateNr)),
        edit("edtDays", Kind::Day, S::U16, AT(SDCard.TimeStamp.DateNr)),
        edit("edtMonths", Kind::Month, S::U16, AT(SDCard.TimeStamp.DateNr)),
        edit("edtYears", Kind::Years, S::U16, AT(SDCard.TimeStamp.DateNr)),
        integer("edtTimeNr", S::U16, AT(SDCard.TimeStamp.TimeNr)),
        edit("edtSeconds", Kind::HalfSeconds, S::U16, AT(SDCard.TimeStamp.TimeNr)),
        edit("edtMinutes", Kind::Minutes, S::U16, AT(SDCard.TimeStamp.TimeNr)),
        edit("edtHours", Kind::Hours, S::U16, AT(SDCard.TimeStamp.TimeNr)),
        // Irradiance Calibration
        integer("edtIrradSmoothModel", S::U8, AT(Irradiance.Smoothing.SmoothModel)),
        integer("edtIrradSmoothPixels", S::U16, AT(Irradiance.Smoothing.SmoothPix)),
        fixed("edtIrradInttime", S::F32, AT(Irradiance.CalibrationIntTime), 7, 2),
        {"mmIrradConversion", Kind::ScientificLines, S::F32, AT(Irradiance.Conversion), CalibrationTableLength},
        integer("edtIrradCalibrationType", S::U8, AT(Irradiance.CalibrationType)),
        integer("edtIrradFiberDiameter", S::U32, AT(Irradiance.FiberDiameter)),
        // Reflectance Calibration
        integer("edtReflectanceSmoothModel", S::U8, AT(Reflectance.Smoothing.SmoothModel)),
        integer("edtReflectanceSmoothPixels", S::U16, AT(Reflectance.Smoothing.SmoothPix)),
        fixed("edtReflectanceInttime", S::F32, AT(Reflectance.CalibrationIntTime), 7, 2),
        {"mmReflectanceConversion", Kind::ScientificLines, S::F32, AT(Reflectance.Conversion), CalibrationTableLength},
        // Spectrum Correction
        {"mmCorrection", Kind::ScientificLines, S::F32, AT(SpectrumCorrection), CalibrationTableLength},
    });
    // Temperature Sensors
    const char *const sensors[3][5] = {
        {"edtNTC1X0", "edtNTC1X1", "edtNTC1X2", "edtNTC1X3", "edtNTC1X4"},
        {"edtNTC2X0", "edtNTC2X1", "edtNTC2X2", "edtNTC2X3", "edtNTC2X4"},
        {"edtThermistorX0", "edtThermistorX1", "edtThermistorX2", "edtThermistorX3", "edtThermistorX4"},
    };
    // The three sensors lie one after another with 5 floats each. For edtThermistorX2 the index is
    // 2 * 5 + 2 = 12, which is 48 bytes into the block.
    for (std::size_t sensor = 0; sensor < 3; ++sensor)
        for (std::size_t i = 0; i < 5; ++i)
            table.push_back(scientific(sensors[sensor][i], S::F32,
                                       AT(TemperatureSensors) + (sensor * 5 + i) * F32, 8));
    table.insert(table.end(), {
        // Tec Control
        check("chkEnableTec", AT(TecControl.Enable)),
        fixed("edtSetPoint", S::F32, AT(TecControl.SetPoint), 7, 1),
        fixed("edtTecX0", S::F32, AT(TecControl.DacCoefficients), 7, 3),
        fixed("edtTecX1", S::F32, AT(TecControl.DacCoefficients) + F32, 7, 3),
    });
    return table;
}

#undef AT
#undef MEAS


// Integers are little-endian in the record, whatever the host.
int64_t loadInteger(Storage storage, const uint8_t *at)
{
    // Starts at the highest address, which holds the most significant byte: the bytes 34 12 (hex)
    // become 0x12, then 0x1234.
    uint32_t bits = 0;
    for (int i = storageWidth(storage) - 1; i >= 0; --i)
        bits = bits << 8 | at[i];
    // Only I16 is signed. The bytes FF FF give -1 there and 65535 as U16; a U32 above 2147483647
    // stays positive in the 64-bit result.
    return storage == Storage::I16 ? int64_t(int16_t(uint16_t(bits))) : int64_t(bits);
}

// The low bits that fit the field, as a two's complement store keeps them: -1 is all ones.
void storeInteger(Storage storage, int64_t value, uint8_t *at)
{
    // The lowest byte goes first, so 0x1234 in a 16-bit field is stored as 34 12 (hex). Higher
    // bits are dropped without notice, which is why typed numbers pass parseFieldInteger() before
    // they get here.
    const auto bits = uint64_t(value);
    for (int i = 0; i < storageWidth(storage); ++i)
        at[i] = uint8_t(bits >> (8 * i));
}

// A typed integer that fits the field: what the field would not hold is refused.
int32_t parseFieldInteger(Storage storage, const QString &text)
{
    // The width in bits sets the limits: 8 for U8, 16 for U16 and I16. Only an I16 field, such as
    // the number of measurements, takes a negative number.
    const int bits = 8 * storageWidth(storage);
    return parseIntegerInRange(text, storage == Storage::I16 ? signedFieldRange(bits) : unsignedFieldRange(bits));
}

// The records are IEEE 754 little-endian like every host this runs on.
double loadFloat(Storage storage, const uint8_t *at)
{
    // Copied with memcpy instead of read through a cast pointer, because the address inside the
    // record need not be aligned for a float or double.
    if (storage == Storage::F64) {
        double value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void storeFloat(Storage storage, const QString &text, uint8_t *at)
{
    if (storage == Storage::F64) {
        // Parsing comes before the copy, so a text that throws leaves the record's bytes as they
        // were.
        const double value = parseFloat(text);
        std::memcpy(at, &value, sizeof value);
    } else {
        const float value = parseSingle(text);
        std::memcpy(at, &value, sizeof value);
    }
}

uint32_t loadCounts(const Field &field, const uint8_t *record)
{
    // Reads 4 bytes whatever storage the row names, so the kinds that use it must be rows with U32
    // storage. It takes the start of the record, not the field's address.
    return uint32_t(loadInteger(Storage::U32, record + field.offset));
}

} // namespace

int storageWidth(Storage storage)
{
    // For Chars this is the width of one character; the length of the text is in the row's count.
    // There is no default label, so a compiler can warn when a new storage is not handled.
    switch (storage) {
    case Storage::U8:
    case Storage::Chars:
        return 1;
    case Storage::U16:
    case Storage::I16:
        return 2;
    case Storage::U32:
    case Storage::F32:
        return 4;
    case Storage::F64:
        return 8;
    }
    return 1;
}

const std::vector<Field> &fields()
{
    static const std::vector<Field> table = buildFields();
    return table;
}

ControlType controlType(Kind kind)
{
    // A new kind counts as an edit unless it is listed here.
    switch (kind) {
    case Kind::Check:
    case Kind::CheckExactlyOne:
    case Kind::TriggerPair:
        return ControlType::CheckBox;
    case Kind::DetectorList:
        return ControlType::List;
    case Kind::IntegerLines:
    case Kind::ScientificLines:
        return ControlType::Memo;
    case Kind::AlwaysZero:
        return ControlType::None;
    default:
        return ControlType::Edit;
    }
}

bool isReadBack(Kind kind)
{
    // The kinds listed are display only: storeEditText() ignores them too, so the two lists have
    // to agree. A new display kind must be added here, since the default is true.
    switch (kind) {
    case Kind::ShownInteger:
    case Kind::ShownZero:
    case Kind::Day:
    case Kind::Month:
    case Kind::Years:
    case Kind::HalfSeconds:
    case Kind::Minutes:
    case Kind::Hours:
        return false;
    default:
        return true;
    }
}

std::size_t sizeOf(const Field &field)
{
    // Covers all elements of the row: 64 characters take 64 bytes, 30 defective pixels of U16 take
    // 60.
    return std::size_t(storageWidth(field.storage)) * std::size_t(field.count);
}

QString editText(const Field &field, const uint8_t *record)
{
    const uint8_t *at = record + field.offset;
    switch (field.kind) {
    case Kind::Integer:
    case Kind::ShownInteger:
        return formatInteger(loadInteger(field.storage, at));
    case Kind::Fixed:
        return formatFixed(loadFloat(field.storage, at), field.precision, field.decimals);
    case Kind::Scientific:
        return formatScientific(loadFloat(field.storage, at), field.precision);
    case Kind::IntegrationDelay:
        // This delay has its own conversion, the counterpart of the IntegrationDelayOffsetNs used
        // in storeEditText(). The laser times below use the plain one, matching the offset of 0.0
        // there.
        return formatFixed(integrationDelayCountsToNanoseconds(loadCounts(field, record)), 7, 0);
    case Kind::LaserTime:
        return formatFixed(countsToNanoseconds(loadCounts(field, record)), 7, 0);
    case Kind::Name:
        return textOfField(reinterpret_cast<const char *>(at), std::size_t(field.count));
    case Kind::ShownZero:
        // Does not look at the record, so a stored value other than 0 is not displayed.
        return QStringLiteral("0");
    case Kind::Day:
        // The day, month and years rows share one 16-bit number, and each picks its part after
        // unpacking. The three clock kinds below do the same with the time number.
        return formatInteger(unpackFatDate(uint16_t(loadInteger(Storage::U16, at))).day);
    case Kind::Month:
        return formatInteger(unpackFatDate(uint16_t(loadInteger(Storage::U16, at))).month);
    case Kind::Years:
        return formatInteger(unpackFatDate(uint16_t(loadInteger(Storage::U16, at))).years);
    case Kind::HalfSeconds:
        return formatInteger(unpackFatTime(uint16_t(loadInteger(Storage::U16, at))).halfSeconds);
    case Kind::Minutes:
        return formatInteger(unpackFatTime(uint16_t(loadInteger(Storage::U16, at))).minutes);
    case Kind::Hours:
        return formatInteger(unpackFatTime(uint16_t(loadInteger(Storage::U16, at))).hours);
    default:
        // Boxes, lists, memos and rows without a control have no edit text and get a null string.
        return {};
    }
}

void storeEditText(const Field &field, const QString &text, uint8_t *record)
{
    uint8_t *at = record + field.offset;
    switch (field.kind) {
    case Kind::Integer:
        // The number is parsed and checked before anything is written, so a throw leaves the field
        // unchanged.
        storeInteger(field.storage, parseFieldInteger(field.storage, text), at);
        break;
    case Kind::Fixed:
    case Kind::Scientific:
        storeFloat(field.storage, text, at);
        break;
    case Kind::IntegrationDelay:
        storeInteger(Storage::U32, nanosecondsToCounts(parseFloat(text), IntegrationDelayOffsetNs), at);
        break;
    case Kind::LaserTime:
        storeInteger(Storage::U32, nanosecondsToCounts(parseFloat(text), 0.0), at);
        break;
    case Kind::Name: {
        // The bytes after the terminating NUL keep what they held.
        const QByteArray characters = text.toLatin1();
        // Text longer than the field is cut to its size. ABC in the 6-byte root name writes three
        // characters and a NUL, and the last two bytes stay as they were.
        const auto length = std::min<qsizetype>(characters.size(), field.count);
        std::memcpy(at, characters.constData(), std::size_t(length));
        // A text that fills the field gets no NUL, as that would land in the next field. Readers
        // must therefore stop at the field's length, which editText() passes along.
        if (length < field.count)
            at[length] = 0;
        break;
    }
    // Display kinds, boxes, lists and memos are ignored without an error.
    default:
        break;
    }
}

bool isChecked(const Field &field, const uint8_t *record)
{
    // For a stored 2, Check is on, while CheckExactlyOne and the named box of a TriggerPair are
    // off.
    const uint8_t value = record[field.offset];
    switch (field.kind) {
    case Kind::CheckExactlyOne:
    case Kind::TriggerPair:
        return value == 1;
    default:
        return value != 0;
    }
}

bool isPartnerChecked(const Field &field, const uint8_t *record)
{
    // Tests for 0 instead of negating isChecked(): with a stored 2 both boxes of a pair are clear,
    // and the operator does not see a state the record does not hold.
    return record[field.offset] == 0;
}

bool isNeitherOnNorOff(const Field &field, const uint8_t *record)
{
    return record[field.offset] > 1;
}

void storeCheck(const Field &field, bool checked, uint8_t *record)
{
    // Can write just 1 or 0. A caller that wants to keep another stored value must skip the call
    // while the box is unchanged, as measurementSettingsFromFields() does.
    record[field.offset] = checked ? 1 : 0;
}

void storeWithoutControl(const Field &field, uint8_t *record)
{
    // Clears one element of the row's storage width; the row's count is not used.
    storeInteger(field.storage, 0, record + field.offset);
}

int detectorListIndex(const uint8_t *record)
{
    // The offset is fixed here instead of coming from a row, so the record must be a whole
    // DeviceParameters.
    const uint8_t code = record[offsetof(DeviceParameters, Detector.SensorType)];
    // Codes start at 1 and list positions at 0: code 1 is position 0. Code 0 and codes above
    // DetectorTypeCount give -1, no selection.
    return code >= 1 && code <= DetectorTypeCount ? code - 1 : -1;
}

void storeDetectorListIndex(int index, uint8_t *record)
{
    // The reverse of detectorListIndex(): position 0 stores code 1. An index outside the list, -1
    // included, stores DetectorCodeWithoutSelection.
    record[offsetof(DeviceParameters, Detector.SensorType)] =
        index >= 0 && index < DetectorTypeCount ? uint8_t(index + 1) : DetectorCodeWithoutSelection;
}

QString memoText(const Field &field, const uint8_t *record)
{
    QString text;
    // Room for about 16 characters a line avoids repeated growth on long tables; longer lines
    // still fit, as the string grows when needed.
    text.reserve(field.count * 16);
    const int width = storageWidth(field.storage);
    for (int i = 0; i < field.count; ++i) {
        const uint8_t *at = record + field.offset + std::size_t(i * width);
        // The break goes between elements, so 30 elements give 29 breaks and no empty last line.
        if (i > 0)
            text += QLatin1Char('\n');
        text += field.kind == Kind::IntegerLines ? formatInteger(loadInteger(field.storage, at))
                                                 : formatScientific(loadFloat(field.storage, at), 7);
    }
    return text;
}

QList<QStringView> linesOfMemoText(QStringView text)
{
    // The views point into the caller's text, which must outlive the returned list.
    QList<QStringView> lines = text.split(QLatin1Char('\n'));
    // One closing line break does not count as a line: 1, break, 2, break gives two lines. Empty
    // text gives none. Blank lines elsewhere stay, because a line's position is its element's
    // index.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps the message of the failed conversion and adds the line, counted from 0.
MemoLineError::MemoLineError(const ConversionError &error, int line)
    : ConversionError(error.message()), m_line(line)
{
}

void storeMemoLines(const Field &field, const QList<QStringView> &lines, const QList<QStringView> &shownLines,
                    uint8_t *record)
{
    const int width = storageWidth(field.storage);
    // Lines beyond the row's count are ignored, and elements without a line keep their stored
    // bytes.
    const auto used = int(std::min<qsizetype>(field.count, lines.size()));
    for (int i = 0; i < used; ++i) {
        // Compared by position: a line that still reads as shown keeps its exact float, which the
        // 7-digit text may have rounded. Inserting a line at the top shifts the rest, so those are
        // converted again. An empty list of shown lines converts everything.
        if (i < shownLines.size() && lines[i] == shownLines[i])
            continue;
        uint8_t *at = record + field.offset + std::size_t(i * width);
        try {
            const QString line = lines[i].toString();
            if (field.kind == Kind::IntegerLines)
                storeInteger(field.storage, parseFieldInteger(field.storage, line), at);
            else
                storeFloat(field.storage, line, at);
        } catch (const ConversionError &error) {
            // Elements before this line are already written, so a caller should work on a copy of
            // the record and drop it when this is thrown.
            throw MemoLineError(error, i);
        }
    }
}

} // namespace parameter_fields
