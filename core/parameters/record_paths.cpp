/*
 * Expands one table of the record's members into a flat list of single values, each with a text
 * path, and converts those values to and from text by the parameter window's rules. The table
 * supplies path, storage and offset; describe() looks up the window field covering those bytes,
 * which settles the conversion and whether the value may be written. The flat list, the member
 * list and the path index are built on first use and then stay fixed. The latter two hold
 * positions in the flat list, so all three rest on the table's order. Record bytes belong to the
 * caller and are changed only by storeFieldText().
 */
#include "parameters/record_paths.h"

#include "detector_names.h"
#include "mx7730.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "text/text_conversion.h"

#include <QHash>
#include <cstddef>

namespace record_paths {

namespace {

using parameter_fields::Field;
using parameter_fields::Kind;
using parameter_fields::Storage;

// One member of the record as declared: a value, or an array of up to two dimensions.
struct Member {
    const char *path;
    Storage storage;
    // For an array, where its first entry starts; buildFields() adds the distance to the others.
    std::size_t offset;
    int rows = 0;      // 0: not an array
    int columns = 0;   // 0: one dimension
};


// Takes the offset from the struct itself, nested members included. Storage and array sizes are
// written by hand beside it and must match the declaration.
#define AT(member) offsetof(DeviceParameters, member)

std::vector<Member> members()
{
    using S = Storage;
    // Row order is the order of recordFields() and recordMembers(). A name (S::Chars) has no row
    // count: its characters are one value with one path, not an array.
    std::vector<Member> list = {
        {"StructureLength", S::U16, AT(StructureLength)},
        {"StructureVersion", S::U16, AT(StructureVersion)},
        {"UserFriendlyName", S::Chars, AT(UserFriendlyName)},
        {"Detector.SensorType", S::U8, AT(Detector.SensorType)},
        {"Detector.NrOfPixels", S::U16, AT(Detector.NrOfPixels)},
        {"Detector.WaveLengthCalibration", S::F32, AT(Detector.WaveLengthCalibration), 5},
        {"Detector.NLEnable", S::U8, AT(Detector.NLEnable)},
        {"Detector.NLCalibration", S::F64, AT(Detector.NLCalibration), 8},
        {"Detector.LoCounts", S::F64, AT(Detector.LoCounts)},
        {"Detector.HiCounts", S::F64, AT(Detector.HiCounts)},
        {"Detector.Gain", S::F32, AT(Detector.Gain), 2},
        {"Detector.Reserved", S::U8, AT(Detector.Reserved), 4},
        {"Detector.Offset", S::F32, AT(Detector.Offset), 2},
        {"Detector.ExtOffset", S::F32, AT(Detector.ExtOffset)},
        {"Detector.DefectivePixels", S::U16, AT(Detector.DefectivePixels), 30},
        {"Irradiance.Smoothing.SmoothPix", S::U16, AT(Irradiance.Smoothing.SmoothPix)},
        {"Irradiance.Smoothing.SmoothModel", S::U8, AT(Irradiance.Smoothing.SmoothModel)},
        {"Irradiance.CalibrationIntTime", S::F32, AT(Irradiance.CalibrationIntTime)},
        {"Irradiance.Conversion", S::F32, AT(Irradiance.Conversion), CalibrationTableLength},
        {"Irradiance.CalibrationType", S::U8, AT(Irradiance.CalibrationType)},
        {"Irradiance.FiberDiameter", S::U32, AT(Irradiance.FiberDiameter)},
        {"Reflectance.Smoothing.SmoothPix", S::U16, AT(Reflectance.Smoothing.SmoothPix)},
        {"Reflectance.Smoothing.SmoothModel", S::U8, AT(Reflectance.Smoothing.SmoothModel)},
        {"Reflectance.CalibrationIntTime", S::F32, AT(Reflectance.CalibrationIntTime)},
        {"Reflectance.Conversion", S::F32, AT(Reflectance.Conversion), CalibrationTableLength},
        {"SpectrumCorrection", S::F32, AT(SpectrumCorrection), CalibrationTableLength},
        {"StandAlone.Enable", S::U8, AT(StandAlone.Enable)},
        {"StandAlone.Meas.StartPixel", S::U16, AT(StandAlone.Meas.StartPixel)},
        {"StandAlone.Meas.StopPixel", S::U16, AT(StandAlone.Meas.StopPixel)},
        {"StandAlone.Meas.IntegrationTime", S::F32, AT(StandAlone.Meas.IntegrationTime)},
        {"StandAlone.Meas.IntegrationDelay", S::U32, AT(StandAlone.Meas.IntegrationDelay)},
        {"StandAlone.Meas.NrOfAverages", S::U32, AT(StandAlone.Meas.NrOfAverages)},
        {"StandAlone.Meas.DarkCorrection.Enable", S::U8, AT(StandAlone.Meas.DarkCorrection.Enable)},
        {"StandAlone.Meas.DarkCorrection.HistPercent", S::U8, AT(StandAlone.Meas.DarkCorrection.HistPercent)},
        {"StandAlone.Meas.Smoothing.SmoothPix", S::U16, AT(StandAlone.Meas.Smoothing.SmoothPix)},
        {"StandAlone.Meas.Smoothing.SmoothModel", S::U8, AT(StandAlone.Meas.Smoothing.SmoothModel)},
        {"StandAlone.Meas.SaturationDetection", S::U8, AT(StandAlone.Meas.SaturationDetection)},
        {"StandAlone.Meas.Trigger.Mode", S::U8, AT(StandAlone.Meas.Trigger.Mode)},
        {"StandAlone.Meas.Trigger.Source", S::U8, AT(StandAlone.Meas.Trigger.Source)},
        {"StandAlone.Meas.Trigger.Type", S::U8, AT(StandAlone.Meas.Trigger.Type)},
        {"StandAlone.Meas.Control.FlashesPerScan", S::U16, AT(StandAlone.Meas.Control.FlashesPerScan)},
        {"StandAlone.Meas.Control.LaserDelay", S::U32, AT(StandAlone.Meas.Control.LaserDelay)},
        {"StandAlone.Meas.Control.LaserWidth", S::U32, AT(StandAlone.Meas.Control.LaserWidth)},
        {"StandAlone.Meas.Control.LaserWavelength", S::F32, AT(StandAlone.Meas.Control.LaserWavelength)},
        {"StandAlone.Meas.Control.RamSpectra", S::U16, AT(StandAlone.Meas.Control.RamSpectra)},
        {"StandAlone.NrOfMeasurements", S::I16, AT(StandAlone.NrOfMeasurements)},
        {"SDCard.Enable", S::U8, AT(SDCard.Enable)},
        {"SDCard.SpectrumType", S::U8, AT(SDCard.SpectrumType)},
        {"SDCard.FileRootName", S::Chars, AT(SDCard.FileRootName)},
        {"SDCard.TimeStamp.DateNr", S::U16, AT(SDCard.TimeStamp.DateNr)},
        {"SDCard.TimeStamp.TimeNr", S::U16, AT(SDCard.TimeStamp.TimeNr)},
        {"TemperatureSensors", S::F32, AT(TemperatureSensors), 3, 5},
        {"TecControl.Enable", S::U8, AT(TecControl.Enable)},
        {"TecControl.SetPoint", S::F32, AT(TecControl.SetPoint)},
        {"TecControl.DacCoefficients", S::F32, AT(TecControl.DacCoefficients), 2},
    };
    return list;
}

#undef AT

// The window's field that writes the bytes at `offset`, narrowed to the value there.
RecordField describe(const QString &path, Storage storage, std::size_t offset)
{
    // The result when no window field writes these bytes: no control, not writable, shown as an
    // integer of the table's storage.
    RecordField described{path, Field{nullptr, Kind::ShownInteger, storage, offset}, false};
    for (const Field &field : parameter_fields::fields()) {
        // Skipped fields don't make a value writable, but the search goes on, since another field
        // may cover the same bytes.
        if (!parameter_fields::isReadBack(field.kind) || field.kind == Kind::AlwaysZero)
            continue;
        // The end is exclusive: a field of five 4-byte values at offset 100 covers 100 to 119, so
        // an entry at 108 belongs to it and one at 120 does not.
        if (offset < field.offset || offset >= field.offset + parameter_fields::sizeOf(field))
            continue;
        described.writable = true;
        // A memo's field spans all its lines, so a new field is made for the single entry, with
        // the entry's own offset and the same control. Other kinds are copied whole, with the
        // window field's storage and offset instead of the table's.
        if (field.kind == Kind::IntegerLines)
            described.field = Field{field.control, Kind::Integer, storage, offset};
        else if (field.kind == Kind::ScientificLines)
            described.field = Field{field.control, Kind::Scientific, storage, offset, 1, 7};
        else
            described.field = field;
        break;
    }
    return described;
}

std::vector<RecordField> buildFields()
{
    std::vector<RecordField> list;
    for (const Member &member : members()) {
        const QString name = QLatin1String(member.path);
        if (member.rows == 0) {
            list.push_back(describe(name, member.storage, member.offset));
            continue;
        }
        // One dimension counts as a single column, so the index below is simply the row.
        const int columns = member.columns > 0 ? member.columns : 1;
        for (int row = 0; row < member.rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                QString path = name + QLatin1Char('[') + QString::number(row) + QLatin1Char(']');
                if (member.columns > 0)
                    path += QLatin1Char('[') + QString::number(column) + QLatin1Char(']');
                // Rows are stored one after another: TemperatureSensors[1][4], with 5 columns, is
                // entry 1 * 5 + 4 = 9, which for 4-byte floats lies 36 bytes past the member's
                // start.
                const std::size_t index = std::size_t(row * columns + column);
                list.push_back(describe(path, member.storage, member.offset + index * std::size_t(parameter_fields::storageWidth(member.storage))));
            }
        }
    }
    return list;
}

// Maps each path to its position in recordFields(). Positions stay valid because that list never
// changes once built.
const QHash<QString, std::size_t> &indexOfPath()
{
    static const QHash<QString, std::size_t> index = [] {
        QHash<QString, std::size_t> built;
        const std::vector<RecordField> &list = recordFields();
        for (std::size_t i = 0; i < list.size(); ++i)
            built.insert(list[i].path, i);
        return built;
    }();
    return index;
}

// Kinds whose text is the stored byte and for which storeFieldText() takes only 0 or 1 as a new
// value.
bool isFlag(Kind kind)
{
    return kind == Kind::Check || kind == Kind::CheckExactlyOne || kind == Kind::TriggerPair;
}

} // namespace

const std::vector<RecordField> &recordFields()
{
    // Built by the first call and never modified, so the pointers handed out by findField() and
    // fieldsOfPath() hold for the rest of the program.
    static const std::vector<RecordField> list = buildFields();
    return list;
}

const std::vector<RecordMember> &recordMembers()
{
    static const std::vector<RecordMember> list = [] {
        std::vector<RecordMember> built;
        std::size_t first = 0;
        for (const Member &member : members()) {
            built.push_back({QLatin1String(member.path), first, member.rows, member.columns});
            // Must advance by as many entries as buildFields() makes for the member.
            // Detector.WaveLengthCalibration starts at 5, and its five entries put
            // Detector.NLEnable at 10.
            first += std::size_t(member.rows == 0 ? 1 : member.rows * (member.columns > 0 ? member.columns : 1));
        }
        return built;
    }();
    return list;
}

const RecordField *findField(const QString &path)
{
    const auto &index = indexOfPath();
    const auto found = index.constFind(path);
    return found == index.constEnd() ? nullptr : &recordFields()[*found];
}

std::vector<const RecordField *> fieldsOfPath(const QString &path)
{
    if (const RecordField *field = findField(path))
        return {field};
    std::vector<const RecordField *> entries;
    // A bracketed path that named no field gets nothing: without this test "TemperatureSensors[1]"
    // would match the five entries of that row.
    if (path.isEmpty() || path.contains(QLatin1Char('[')))
        return entries;
    // The bracket ends the name, so "Detector" does not pick up "Detector.Gain[0]".
    const QString prefix = path + QLatin1Char('[');
    for (const RecordField &field : recordFields())
        if (field.path.startsWith(prefix))
            entries.push_back(&field);
    return entries;
}

QString fieldText(const RecordField &field, const uint8_t *record)
{
    // Check marks and the detector list show what the record holds, so a script sees the byte.
    if (isFlag(field.field.kind) || field.field.kind == Kind::DetectorList)
        return formatInteger(record[field.field.offset]);
    return parameter_fields::editText(field.field, record);
}

void storeFieldText(const RecordField &field, const QString &text, uint8_t *record)
{
    // Comes before the comparison, so a read-only field refuses even the text it already shows.
    if (!field.writable)
        throw ConversionError(QStringLiteral("%1 cannot be changed").arg(field.path));
    // Comes before the checks below, so a value they would refuse can still be given back
    // unchanged: a flag byte of 255 accepts "255".
    if (text == fieldText(field, record))
        return;
    const Kind kind = field.field.kind;
    if (isFlag(kind)) {
        if (text != QLatin1String("0") && text != QLatin1String("1"))
            throw ConversionError(QStringLiteral("'%1' is not 0 or 1").arg(text));
        parameter_fields::storeCheck(field.field, text == QLatin1String("1"), record);
    } else if (kind == Kind::DetectorList) {
        const int32_t code = parseInteger(text);
        // Codes count from 1 and list entries from 0, so code 1 is stored as index 0.
        if (code < 1 || code > DetectorTypeCount)
            throw ConversionError(QStringLiteral("'%1' is not a detector code from 1 to %2").arg(text).arg(DetectorTypeCount));
        parameter_fields::storeDetectorListIndex(code - 1, record);
    } else if (kind == Kind::Name) {
        // Typed on a command line, text the field cannot hold is refused, not cut or replaced.
        // (As an imported record's text is.)
        for (const QChar c : text) {
            // "é" (U+00E9) passes, "€" (U+20AC) does not. All characters are checked before
            // anything is stored.
            if (c.unicode() > 0xff)
                throw ConversionError(QStringLiteral("'%1' is not a Latin-1 character").arg(c));
        }
        if (text.size() > field.field.count)
            throw ConversionError(QStringLiteral("%1 characters, at most %2").arg(text.size()).arg(field.field.count));
        parameter_fields::storeEditText(field.field, text, record);
    } else if (kind == Kind::IntegrationDelay || kind == Kind::LaserTime) {
        // Within the field's counts, where the store does not wrap.
        nanosecondsTextToCounts(text, kind == Kind::IntegrationDelay ? IntegrationDelayOffsetNs : 0.0);
        // The conversion above runs only for the error it may throw; its result is dropped and the
        // text is converted again here.
        parameter_fields::storeEditText(field.field, text, record);
    } else {
        parameter_fields::storeEditText(field.field, text, record);
    }
}

QJsonValue fieldJsonValue(const QString &path, const QString &text)
{
    const RecordField *field = findField(path);
    // A name stays a string even when it consists of digits: "123" must not turn into a number. An
    // array's path without indices finds no field either, so its text is kept too.
    if (!field || field->field.storage == parameter_fields::Storage::Chars)
        return text;
    return json_vocabulary::numberOrText(text);
}

} // namespace record_paths
