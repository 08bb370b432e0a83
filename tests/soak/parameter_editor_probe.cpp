/*
 * Keeps a table of the editor's controls with the record bytes each one stands for, and binds the
 * widgets at construction. takeBaseline() stores the widgets' states after a showing, randomEdit()
 * changes one widget, and bytesSaveMayChange() compares the present states with the baseline and
 * turns the differences into byte flags. Baseline and table are paired by row number. The baseline
 * has to be taken again after each successful showing, or the comparison runs against outdated
 * states. whatIsAt() reads the table the other way, from byte to control name.
 */
#include "parameter_editor_probe.h"

#include "mx7730.h"
#include "random_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <stdexcept>

namespace {

// Both macros give offsets from the start of the whole record; MEAS only shortens the path into
// StandAlone.Meas.
#define AT(member) offsetof(DeviceParameters, member)
#define MEAS(member) offsetof(DeviceParameters, StandAlone.Meas.member)

constexpr std::size_t OwnedBytesEnd = MinimumParameterRecordSize;   // the library's bytes follow
constexpr std::size_t RamSpectraOffset = MEAS(Control.RamSpectra);
constexpr std::size_t SensorTypeOffset = AT(Detector.SensorType);

} // namespace

// Builds the table with every widget pointer still null; the constructor fills them in. The value
// kind only steers the random texts, while offset, width and entries decide which bytes a change
// may touch.
std::vector<ParameterEditorProbe::Control> ParameterEditorProbe::layout()
{
    using T = Type;
    using V = Value;
    const auto edit = [](const char *name, V value, std::size_t offset, std::size_t width) {
        return Control{name, T::Edit, value, offset, width};
    };
    // Width 0 leaves the byte loops empty, so a changed text here permits no change to the record.
    // The offset 0 carries no meaning.
    const auto shown = [](const char *name) { return Control{name, T::Edit, V::Integer, 0, 0}; };
    const auto check = [](const char *name, std::size_t offset) { return Control{name, T::Check, V::None, offset, 1}; };
    // The width is that of one entry: mmDefPixels has 30 entries of 2 bytes and so covers 60
    // bytes.
    const auto memo = [](const char *name, V value, std::size_t offset, std::size_t width, int entries) {
        return Control{name, T::Memo, value, offset, width, entries};
    };
    constexpr std::size_t F = sizeof(float);
    constexpr std::size_t D = sizeof(double);

    std::vector<Control> controls = {
        shown("edtLength"),
        edit("edtVersion", V::Integer, AT(StructureVersion), 2),
        edit("edtUserFriendly", V::Text, AT(UserFriendlyName), 64),
        {"cbDetectorType", T::List, V::None, SensorTypeOffset, 1},
        edit("edtNrOfPixels", V::Integer, AT(Detector.NrOfPixels), 2),
        edit("edtWLX0", V::Real, AT(Detector.WaveLengthCalibration[0]), F),
        edit("edtWLX1", V::Real, AT(Detector.WaveLengthCalibration[1]), F),
        edit("edtWLX2", V::Real, AT(Detector.WaveLengthCalibration[2]), F),
        edit("edtWLX3", V::Real, AT(Detector.WaveLengthCalibration[3]), F),
        edit("edtWLX4", V::Real, AT(Detector.WaveLengthCalibration[4]), F),
        edit("edtGain1", V::Real, AT(Detector.Gain[0]), F),
        edit("edtGain2", V::Real, AT(Detector.Gain[1]), F),
        edit("edtOffset1", V::Real, AT(Detector.Offset[0]), F),
        edit("edtOffset2", V::Real, AT(Detector.Offset[1]), F),
        edit("edtExtOffset", V::Real, AT(Detector.ExtOffset), F),
        edit("edtNLX0", V::Real, AT(Detector.NLCalibration[0]), D),
        edit("edtNLX1", V::Real, AT(Detector.NLCalibration[1]), D),
        edit("edtNLX2", V::Real, AT(Detector.NLCalibration[2]), D),
        edit("edtNLX3", V::Real, AT(Detector.NLCalibration[3]), D),
        edit("edtNLX4", V::Real, AT(Detector.NLCalibration[4]), D),
        edit("edtNLX5", V::Real, AT(Detector.NLCalibration[5]), D),
        edit("edtNLX6", V::Real, AT(Detector.NLCalibration[6]), D),
        edit("edtNLX7", V::Real, AT(Detector.NLCalibration[7]), D),
        check("chkEnableNL", AT(Detector.NLEnable)),
        edit("edtNLLow", V::Real, AT(Detector.LoCounts), D),
        edit("edtNLHigh", V::Real, AT(Detector.HiCounts), D),
        memo("mmDefPixels", V::Integer, AT(Detector.DefectivePixels), 2, 30),

        check("chkEnableStandAlone", AT(StandAlone.Enable)),
        edit("edtStartPixel", V::Integer, MEAS(StartPixel), 2),
        edit("edtStopPixel", V::Integer, MEAS(StopPixel), 2),
        edit("edtIntegrationTime", V::Real, MEAS(IntegrationTime), F),
        edit("edtIntegrationDelay", V::Real, MEAS(IntegrationDelay), 4),
        edit("edtNrOfAverages", V::Integer, MEAS(NrOfAverages), 4),
        // Each pair is one byte: a click on either box sets both.
        check("chkTrigModeHw", MEAS(Trigger.Mode)),
        check("chkTrigModeSw", MEAS(Trigger.Mode)),
        check("chkTrigSourceExtHw", MEAS(Trigger.Source)),
        check("chkTrigSourceSync", MEAS(Trigger.Source)),
        check("chkTrigTypeEdge", MEAS(Trigger.Type)),
        check("chkTrigTypeLevel", MEAS(Trigger.Type)),
        edit("edtSaturationLevel", V::Integer, MEAS(SaturationDetection), 1),
        check("chkEnableDarkCorrection", MEAS(DarkCorrection.Enable)),
        edit("edtDarkHist", V::Integer, MEAS(DarkCorrection.HistPercent), 1),
        edit("edtSmoothPix", V::Integer, MEAS(Smoothing.SmoothPix), 2),
        edit("edtSmoothModel", V::Integer, MEAS(Smoothing.SmoothModel), 1),
        edit("edtFlashesPerScan", V::Integer, MEAS(Control.FlashesPerScan), 2),
        edit("edtLaserDelay", V::Real, MEAS(Control.LaserDelay), 4),
        edit("edtLaserWidth", V::Real, MEAS(Control.LaserWidth), 4),
        edit("edtLaserWavelength", V::Real, MEAS(Control.LaserWavelength), F),
        shown("edtRamSpectra"),
        edit("edtNrOfMeas", V::Integer, AT(StandAlone.NrOfMeasurements), 2),

        check("chkEnableSDCard", AT(SDCard.Enable)),
        edit("edtSpectrumType", V::Integer, AT(SDCard.SpectrumType), 1),
        edit("edtFileRootName", V::Text, AT(SDCard.FileRootName), 6),
        edit("edtDateNr", V::Integer, AT(SDCard.TimeStamp.DateNr), 2),
        shown("edtDays"),
        shown("edtMonths"),
        shown("edtYears"),
        edit("edtTimeNr", V::Integer, AT(SDCard.TimeStamp.TimeNr), 2),
        shown("edtSeconds"),
        shown("edtMinutes"),
        shown("edtHours"),
        // Stored nowhere; while checked, its timer rewrites the date and time fields.
        {"chkGetTimeStampFromPC", T::Check, V::None, 0, 0},

        edit("edtIrradSmoothModel", V::Integer, AT(Irradiance.Smoothing.SmoothModel), 1),
        edit("edtIrradSmoothPixels", V::Integer, AT(Irradiance.Smoothing.SmoothPix), 2),
        edit("edtIrradInttime", V::Real, AT(Irradiance.CalibrationIntTime), F),
        memo("mmIrradConversion", V::Real, AT(Irradiance.Conversion), F, CalibrationTableLength),
        edit("edtIrradCalibrationType", V::Integer, AT(Irradiance.CalibrationType), 1),
        edit("edtIrradFiberDiameter", V::Integer, AT(Irradiance.FiberDiameter), 4),
        edit("edtReflectanceSmoothModel", V::Integer, AT(Reflectance.Smoothing.SmoothModel), 1),
        edit("edtReflectanceSmoothPixels", V::Integer, AT(Reflectance.Smoothing.SmoothPix), 2),
        edit("edtReflectanceInttime", V::Real, AT(Reflectance.CalibrationIntTime), F),
        memo("mmReflectanceConversion", V::Real, AT(Reflectance.Conversion), F, CalibrationTableLength),
        memo("mmCorrection", V::Real, AT(SpectrumCorrection), F, CalibrationTableLength),

        check("chkEnableTec", AT(TecControl.Enable)),
        edit("edtSetPoint", V::Real, AT(TecControl.SetPoint), F),
        edit("edtTecX0", V::Real, AT(TecControl.DacCoefficients[0]), F),
        edit("edtTecX1", V::Real, AT(TecControl.DacCoefficients[1]), F),
    };
    static const char *const sensors[3] = {"edtNTC1X", "edtNTC2X", "edtThermistorX"};
    static std::vector<QByteArray> sensorNames;   // the names must outlive the table
    // Filled on the first call only. The pointers are taken below once the vector is complete, and
    // it is not changed afterwards, so they stay valid for later probes too.
    if (sensorNames.empty()) {
        for (const char *sensor : sensors)
            for (int i = 0; i < 5; ++i)
                sensorNames.push_back(QByteArray(sensor) + QByteArray::number(i));
    }
    // Treats the coefficients of the three sensors as 15 floats in a row without gaps. Index 7 is
    // edtNTC2X2, 7 * 4 = 28 bytes after the start of TemperatureSensors.
    for (std::size_t i = 0; i < sensorNames.size(); ++i)
        controls.push_back(edit(sensorNames[i].constData(), V::Real, AT(TemperatureSensors) + i * F, F));
    return controls;
}

#undef AT
#undef MEAS

ParameterEditorProbe::ParameterEditorProbe(QWidget *editor) : m_controls(layout())
{
    for (Control &control : m_controls) {
        // The lookup asks for a plain QWidget and does not check the class. The static_casts in
        // stateOf() and randomEdit() therefore depend on the table naming the right type for each
        // control.
        control.widget = editor->findChild<QWidget *>(QString::fromLatin1(control.name));
        if (!control.widget)
            throw std::runtime_error(std::string("the parameter editor has no control ") + control.name);
    }
}

QStringList ParameterEditorProbe::memoLines(const QString &text)
{
    // As the editor reads a memo: a final line break ends the last line, it starts none.
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and "" and becomes two lines. Only one empty string is
    // dropped, so "a\n\n" keeps its empty second line, and an empty text yields no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Fills only the member that belongs to the control's type; the others keep their defaults, so a
// comparison has to look at that one member.
ParameterEditorProbe::State ParameterEditorProbe::stateOf(const Control &control) const
{
    State state;
    switch (control.type) {
    case Type::Edit: state.text = static_cast<QLineEdit *>(control.widget)->text(); break;
    case Type::Check: state.checked = static_cast<QCheckBox *>(control.widget)->isChecked(); break;
    case Type::List: state.index = static_cast<QComboBox *>(control.widget)->currentIndex(); break;
    case Type::Memo: state.lines = memoLines(static_cast<QPlainTextEdit *>(control.widget)->toPlainText()); break;
    }
    return state;
}

void ParameterEditorProbe::takeBaseline()
{
    // Cleared first, so that row n of the baseline stays paired with row n of m_controls when this
    // is called again.
    m_baseline.clear();
    for (const Control &control : m_controls)
        m_baseline.push_back(stateOf(control));
}

QString ParameterEditorProbe::randomText(RandomTexts &texts, Value value) const
{
    switch (value) {
    // Half the draws stay within one byte and half range over two, so one-byte fields also get
    // numbers that do not fit, such as 300.
    case Value::Integer: return texts.integerField(0, texts.chance(0.5) ? 255 : 65535);
    case Value::Real: return texts.decimalField(-1000.0, 1000.0, texts.between(0, 7));
    // Names run to 70 characters, past the 64 bytes of edtUserFriendly and the 6 of
    // edtFileRootName, so texts too long for their field occur as well.
    case Value::Text: return texts.chance(0.9) ? texts.name(70) : texts.anyField();
    case Value::None: break;
    }
    return texts.anyField();
}

QString ParameterEditorProbe::randomEdit(RandomTexts &texts)
{
    // between() includes both ends, hence the - 1. Controls that are only shown can be drawn too;
    // editing one must leave the record alone.
    Control &control = m_controls[std::size_t(texts.between(0, int(m_controls.size()) - 1))];
    const QString name = QString::fromLatin1(control.name);
    switch (control.type) {
    case Type::Edit: {
        const QString text = texts.chance(0.9) ? randomText(texts, control.value) : texts.anyField();
        static_cast<QLineEdit *>(control.widget)->setText(text);
        return name + QStringLiteral(" = \"") + text + QLatin1Char('"');
    }
    case Type::Check:
        // click() emits clicked, which setChecked() does not. If a handler sets a second box as
        // well, the later comparison of states notices that box too.
        static_cast<QCheckBox *>(control.widget)->click();
        return name + QStringLiteral(" clicked");
    case Type::List: {
        auto *list = static_cast<QComboBox *>(control.widget);
        // Needs at least one item in the list, because between() requires low not to exceed high.
        list->setCurrentIndex(texts.between(0, list->count() - 1));
        return name + QStringLiteral(" = ") + QString::number(list->currentIndex());
    }
    case Type::Memo: {
        auto *memo = static_cast<QPlainTextEdit *>(control.widget);
        QStringList lines = memoLines(memo->toPlainText());
        QString what;
        // Picks 0 to 6 replace a line, 7 and 8 cut lines off, and 9 adds some. An empty memo has
        // no line to replace, so there 0 to 6 fall through to the cut, which leaves it empty.
        const int pick = texts.between(0, 9);
        if (pick < 7 && !lines.isEmpty()) {
            const int line = texts.between(0, int(lines.size()) - 1);
            lines[line] = texts.chance(0.9) ? randomText(texts, control.value) : texts.anyField();
            what = QStringLiteral("line %1 = \"%2\"").arg(line).arg(lines[line]);
        } else if (pick < 9) {
            // Both ends can be drawn: 0 empties the memo, and the full count cuts nothing.
            const int keep = texts.between(0, int(lines.size()));
            lines = lines.mid(0, keep);
            what = QStringLiteral("cut to %1 lines").arg(keep);
        } else {
            // This may push the memo beyond its number of entries; bytesSaveMayChange() disregards
            // the surplus lines.
            const int extra = texts.between(1, 3);
            for (int i = 0; i < extra; ++i)
                lines.append(randomText(texts, control.value));
            what = QStringLiteral("%1 lines added").arg(extra);
        }
        // A final line break now and then, as an operator's Enter leaves it.
        memo->setPlainText(lines.join(QLatin1Char('\n')) + (texts.chance(0.3) ? QStringLiteral("\n") : QString()));
        return name + QLatin1Char(' ') + what;
    }
    }
    return name;
}

// Starts with every byte forbidden, allows the bytes of changed controls, and finally withdraws
// the board's bytes. A set flag is a permission, not a demand: the save may leave that byte as it
// was.
std::vector<bool> ParameterEditorProbe::bytesSaveMayChange(std::size_t size) const
{
    std::vector<bool> mayChange(size, false);
    // Stops at the record's size and at OwnedBytesEnd, so a short record is not indexed past its
    // end and no control can open up the library's bytes.
    const auto allow = [&](std::size_t offset, std::size_t width) {
        for (std::size_t i = offset; i < offset + width && i < size && i < OwnedBytesEnd; ++i)
            mayChange[i] = true;
    };
    // These two can change without any edit, so they are allowed before the controls are compared.
    allow(RamSpectraOffset, sizeof(uint16_t));
    allow(SensorTypeOffset, 1);
    if (m_baseline.empty()) {
        // Without a showing every control is stored as it stands.
        for (const Control &control : m_controls)
            allow(control.offset, control.width * std::size_t(control.entries));
    } else {
        for (std::size_t row = 0; row < m_controls.size(); ++row) {
            const Control &control = m_controls[row];
            // States are compared, not the edits made: a box clicked twice is back where it was
            // and allows nothing.
            const State now = stateOf(control);
            const State &shown = m_baseline[row];
            switch (control.type) {
            case Type::Edit:
                // The text counts, not its value: "1.0" edited to "1.00" allows the field's bytes
                // although the number is equal.
                if (now.text != shown.text)
                    allow(control.offset, control.width);
                break;
            case Type::Check:
                // The paired trigger boxes share one offset, so a difference in either of them
                // allows the byte.
                if (now.checked != shown.checked)
                    allow(control.offset, control.width);
                break;
            case Type::List:
                break;   // SensorType is allowed above
            case Type::Memo: {
                // Entries beyond the memo's lines keep their bytes; an unchanged line keeps its entry.
                const int lines = std::min(control.entries, int(now.lines.size()));
                for (int i = 0; i < lines; ++i) {
                    // The size test comes first because it guards the index into the baseline. A
                    // line the showing did not have counts as changed.
                    if (i >= shown.lines.size() || now.lines[i] != shown.lines[i])
                        allow(control.offset + std::size_t(i) * control.width, control.width);
                }
                break;
            }
            }
        }
    }
    // Bytes 0-1 and 180-183 are the board's, whatever a control shows.
    const std::size_t reserved = offsetof(DeviceParameters, Detector.Reserved);
    // Runs last, so that it overrides whatever the steps above allowed.
    for (std::size_t i = 0; i < size; ++i) {
        if (i < 2 || (i >= reserved && i < reserved + sizeof(DetectorType::Reserved)))
            mayChange[i] = false;
    }
    return mayChange;
}

// Tests the fixed regions first and then returns the first row that covers the byte. For the byte
// shared by chkTrigModeHw and chkTrigModeSw the answer is therefore chkTrigModeHw.
QString ParameterEditorProbe::whatIsAt(std::size_t offset) const
{
    if (offset < 2)
        return QStringLiteral("StructureLength");
    const std::size_t reserved = offsetof(DeviceParameters, Detector.Reserved);
    if (offset >= reserved && offset < reserved + sizeof(DetectorType::Reserved))
        return QStringLiteral("Detector.Reserved");
    if (offset >= OwnedBytesEnd)
        return QStringLiteral("the library's bytes beyond 49556");
    for (const Control &control : m_controls) {
        const std::size_t width = control.width * std::size_t(control.entries);
        if (offset >= control.offset && offset < control.offset + width) {
            // Entries count from 0: the byte 10 past the start of mmCorrection lies in entry 10 /
            // 4 = 2.
            if (control.type == Type::Memo)
                return QStringLiteral("%1 entry %2").arg(QString::fromLatin1(control.name)).arg((offset - control.offset) / control.width);
            return QString::fromLatin1(control.name);
        }
    }
    // The bytes of Control.RamSpectra end up here, because edtRamSpectra has no width in the
    // table.
    return QStringLiteral("no control");
}
