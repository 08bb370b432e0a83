// The command line's JSON as scripts read it: one vocabulary in every command, failures in JSON
// too, and the spectra of a run as one document or one table.
#include "cli_process.h"
#include "qstring_printer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

QJsonObject documentOf(const CliResult &result)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << result.out.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

bool isWhole(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

bool isUtcTime(const QJsonValue &value)
{
    static const QRegularExpression utc(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3})?Z$"));
    return value.isNull() || (value.isString() && utc.match(value.toString()).hasMatch());
}

bool isFirstLast(const QJsonValue &value, const std::function<bool(const QJsonValue &)> &kind)
{
    const QJsonObject range = value.toObject();
    return value.isObject() && range.size() == 2 && kind(range.value(QLatin1String("first")))
           && kind(range.value(QLatin1String("last")))
           && range.value(QLatin1String("first")).toDouble() <= range.value(QLatin1String("last")).toDouble();
}

// Each shared key and what its value must be, wherever in a document it stands.
const std::vector<std::pair<QString, std::function<bool(const QJsonValue &)>>> &sharedShapes()
{
    static const std::vector<std::pair<QString, std::function<bool(const QJsonValue &)>>> shapes = {
        {QStringLiteral("serialNumber"), [](const QJsonValue &v) { return v.isString() && !v.toString().isEmpty(); }},
        {QStringLiteral("detector"),
         [](const QJsonValue &v) {
             const QJsonObject d = v.toObject();
             return v.isObject() && d.size() == 2 && (d.value(QLatin1String("name")).isString() || d.value(QLatin1String("name")).isNull())
                    && isWhole(d.value(QLatin1String("code")));
         }},
        {QStringLiteral("pixels"), [](const QJsonValue &v) { return isWhole(v) && v.toInteger() > 0; }},
        {QStringLiteral("pixelRange"), [](const QJsonValue &v) { return isFirstLast(v, isWhole); }},
        {QStringLiteral("wavelengthRange"), [](const QJsonValue &v) { return isFirstLast(v, [](const QJsonValue &x) { return x.isDouble(); }); }},
        {QStringLiteral("startTime"), isUtcTime},
        {QStringLiteral("endTime"), isUtcTime},
        {QStringLiteral("durationSeconds"), [](const QJsonValue &v) { return v.isDouble() && v.toDouble() >= 0.0; }},
    };
    return shapes;
}

// The words of the dialects before: none may come back.
const QStringList OldKeys = {QStringLiteral("detectorCode"), QStringLiteral("devicePixels"), QStringLiteral("recordedPixels"),
                             QStringLiteral("seconds"), QStringLiteral("axis"), QStringLiteral("wavelengthFirstPixel"),
                             QStringLiteral("wavelengthLastPixel")};

// Every shared key found in `value` (at any depth) checked; the keys found are added to `found`.
void checkShapes(const QJsonValue &value, const QString &where, std::set<QString> &found)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            checkShapes(array.at(i), where + QStringLiteral("[%1]").arg(i), found);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString path = where + QLatin1Char('.') + it.key();
        EXPECT_FALSE(OldKeys.contains(it.key())) << path.toStdString();
        // A text where the value is a number or a range: the dialect of "200.00 to 1100.00 nm".
        if (it.key() == QLatin1String("wavelengths")) {
            EXPECT_TRUE(it.value().isArray()) << path.toStdString();
        }
        bool shared = false;
        for (const auto &[key, fits] : sharedShapes()) {
            if (it.key() != key)
                continue;
            shared = true;
            found.insert(key);
            EXPECT_TRUE(fits(it.value())) << path.toStdString() << " = "
                                          << QJsonDocument(QJsonObject{{key, it.value()}}).toJson(QJsonDocument::Compact).toStdString();
        }
        if (!shared)
            checkShapes(it.value(), path, found);
    }
}

} // namespace

class CliJson : public CliProcessTest {
protected:
    CliJson()
    {
        extraEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), stateFolder.filePath(QStringLiteral("config")));
    }
    QString path(const char *name) const { return stateFolder.filePath(QLatin1String(name)); }
};

// Each command's JSON: the shared keys it must hold, each of the shapes the README's table gives, and none of the old words.
TEST_F(CliJson, EveryCommandSpeaksOneVocabulary)
{
    const QString recording = path("run.h5"), exported = path("record.json"), spectra = path("spectra.csv");
    struct Case {
        QStringList arguments;
        std::set<QString> required;
        int status = 0;
    };
    const std::set<QString> device = {"serialNumber", "detector", "pixels", "pixelRange", "wavelengthRange"};
    std::set<QString> run = device;
    run.insert({"startTime", "endTime", "durationSeconds"});
    const std::vector<Case> cases = {
        {{"list", "--json"}, {"serialNumber"}},
        {{"info", Serial2048, "--json"}, device},
        {{"measure", Serial2048, "--scans", "2", "--json"}, run},
        {{"measure", Serial2048, "--scans", "2", "--json", "-o", spectra}, run},
        {{"peaks", Serial3648, "--integration-time", "20", "--json"}, run},
        {{"eeprom", Serial3648, "get", "Detector.NrOfPixels", "--json"}, {"serialNumber"}},
        {{"eeprom", Serial3648, "set", "UserFriendlyName=bench", "--json"}, {"serialNumber"}},
        {{"eeprom", Serial3648, "export", exported, "--json"}, {"serialNumber"}},
        {{"eeprom", Serial3648, "set", "StandAlone.Meas.IntegrationTime=12.5", "--json"}, {"serialNumber"}},
        {{"eeprom", Serial3648, "diff", exported, "--json"}, {"serialNumber"}, 4},
        {{"io", Serial3648, "--read-analog", "--json"}, {"serialNumber"}},
        {{"record", Serial2048, recording, "--scans", "5", "--json"}, run},
        {{"show", recording, "--json"}, {"serialNumber", "detector", "pixels", "pixelRange", "wavelengthRange", "startTime",
                                         "endTime", "durationSeconds"}},
        {{"calibrate", Serial2048, "--integration-time", "10", "--json"}, device},
        {{"accept", Serial3648, "--report", path("accepted"), "--json"},
         {"serialNumber", "detector", "pixels", "startTime", "endTime", "durationSeconds"}},
        {{"results", "list", "--json"}, {"serialNumber", "startTime", "endTime", "durationSeconds"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliResult result = this->run(c.arguments);
        ASSERT_EQ(result.status, c.status) << result.err.toStdString();
        std::set<QString> found;
        checkShapes(documentOf(result), QString(), found);
        for (const QString &key : c.required)
            EXPECT_TRUE(found.count(key)) << "missing " << key.toStdString();
    }

    // A stored run shown: its detector by name and code.
    const QJsonArray runs = documentOf(this->run({"results", "list", "--json"})).value(QLatin1String("runs")).toArray();
    ASSERT_FALSE(runs.isEmpty());
    const QJsonObject shown = documentOf(this->run({"results", "show", runs.first()[QLatin1String("id")].toString(), "--json"}));
    std::set<QString> found;
    checkShapes(shown, QString(), found);
    EXPECT_EQ(shown[QLatin1String("detector")][QLatin1String("code")].toInt(), 5);
    EXPECT_TRUE(found.count(QStringLiteral("durationSeconds")));

    // The same run in both: the pixels measured and their wavelengths agree with info's axis.
    const QJsonObject info = documentOf(this->run({"info", Serial2048, "--json"}));
    const QJsonObject part = documentOf(this->run({"measure", Serial2048, "--start-pixel", "100", "--stop-pixel", "199", "--json"}));
    EXPECT_EQ(part[QLatin1String("pixels")], info[QLatin1String("pixels")]);
    EXPECT_EQ(part[QLatin1String("pixelRange")].toObject(), (QJsonObject{{"first", 100}, {"last", 199}}));
    const QJsonArray axis = part[QLatin1String("wavelengths")].toArray();
    ASSERT_EQ(axis.size(), 100);
    EXPECT_EQ(part[QLatin1String("wavelengthRange")][QLatin1String("first")], axis.first());
    EXPECT_EQ(part[QLatin1String("wavelengthRange")][QLatin1String("last")], axis.last());
}

// Whatever fails, and however early, a script that asked for JSON reads the failure there, once.
TEST_F(CliJson, EveryFailureIsAnErrorDocument)
{
    struct Case {
        QStringList arguments;
        int status;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{"measure", Serial3648, "--json", "--bogus"}, 2, "Unknown option 'bogus'."},
        {{"scan", "--json"}, 2, "'scan' is not a command"},
        {{"info", "--json"}, 2, "info: missing serial number"},
        {{"measure", Serial3648, "--scans", "0", "--json"}, 2, "--scans: '0' is not -1 or a number"},
        {{"measure", Serial3648, "--json", "--format", "wide"}, 2, "--format wide needs --output FILE"},
        {{"info", "NOSUCHDEV", "--json"}, 1, "No device with serial number NOSUCHDEV"},
        {{"show", "/nonexistent/run.h5", "--json"}, 3, "/nonexistent/run.h5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        const QJsonObject error = documentOf(result);
        EXPECT_EQ(error.size(), 2);
        EXPECT_TRUE(error[QLatin1String("error")].toString().contains(QLatin1String(c.message))) << result.out.toStdString();
        EXPECT_EQ(error[QLatin1String("exitStatus")], QJsonValue(c.status));
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << result.err.toStdString();
    }
}

// measure --json: one document, a spectrum an array of values, the summary beside them.
TEST_F(CliJson, MeasureWritesOneDocumentWithTheSpectra)
{
    const CliResult result = run({"measure", Serial2048, "--scans", "3", "--start-pixel", "10", "--stop-pixel", "59", "--json"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QJsonObject document = documentOf(result);
    EXPECT_EQ(document[QLatin1String("spectraWritten")].toInt(), 3);
    EXPECT_EQ(document[QLatin1String("mode")].toString(), QLatin1String("counts"));
    const QJsonArray spectra = document[QLatin1String("spectra")].toArray();
    ASSERT_EQ(spectra.size(), 3);
    for (qsizetype i = 0; i < spectra.size(); ++i) {
        const QJsonObject spectrum = spectra[i].toObject();
        EXPECT_EQ(spectrum[QLatin1String("number")].toInt(), i + 1);
        EXPECT_TRUE(isUtcTime(spectrum[QLatin1String("time")]));
        EXPECT_TRUE(spectrum[QLatin1String("saturatedPixels")].isArray());
        const QJsonArray values = spectrum[QLatin1String("values")].toArray();
        ASSERT_EQ(values.size(), 50);
        for (const QJsonValue &value : values)
            ASSERT_TRUE(value.isDouble() && value.toDouble() > 0.0);
    }
    EXPECT_NE(spectra[0][QLatin1String("values")], spectra[2][QLatin1String("values")]);

    // A saturated pixel is named by its detector number; --format json in a file is the same document.
    const QString file = path("lamp.json");
    ASSERT_EQ(run({"measure", Serial3648, "--integration-time", "200", "--format", "json", "-o", file}).status, 0);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject lamp = QJsonDocument::fromJson(written.readAll()).object();
    const QJsonArray saturated = lamp[QLatin1String("spectra")][0][QLatin1String("saturatedPixels")].toArray();
    ASSERT_FALSE(saturated.isEmpty());
    for (const QJsonValue &pixel : saturated)
        EXPECT_GE(lamp[QLatin1String("spectra")][0][QLatin1String("values")][pixel.toInt()].toDouble(), 16383.0);
}

// A run that fails after its spectra began still ends its document, the error in it and no second one.
TEST_F(CliJson, AFailedRunClosesItsDocumentWithTheError)
{
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_FAULTS"), QStringLiteral("Measurement:-5:2"));
    const CliResult failed = run({"measure", Serial3648, "--scans", "5", "--start-pixel", "0", "--stop-pixel", "9", "--json"});
    EXPECT_EQ(failed.status, 1);
    const QJsonObject document = documentOf(failed);
    EXPECT_EQ(document[QLatin1String("error")].toString(), QLatin1String("Measurement failed, code -5"));
    EXPECT_EQ(document[QLatin1String("exitStatus")].toInt(), 1);
    EXPECT_EQ(document[QLatin1String("spectra")].toArray().size(), document[QLatin1String("spectraWritten")].toInt());
    EXPECT_EQ(failed.err, QStringLiteral("mx7730-cli: Measurement failed, code -5\n"));
}

// --format wide: one header and a row per spectrum, as numpy reads a table.
TEST_F(CliJson, WideCsvIsOneTableForNumpy)
{
    const QString file = path("x.csv");
    const CliResult result = run({"measure", Serial3648, "--scans", "100", "--format", "wide", "-o", file});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, numpy\n"
                                 "rows = numpy.loadtxt(sys.argv[1], delimiter=',', skiprows=1, ndmin=2)\n"
                                 "axis = numpy.loadtxt(sys.argv[1], delimiter=',', max_rows=1)\n"
                                 "print(rows.shape[0], rows.shape[1], axis.shape[0], bool(numpy.all(numpy.diff(axis) > 0)), "
                                 "bool(numpy.isfinite(rows).all()))\n"),
                  file});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("100 3648 3648 True True"));
}

namespace {

// `measured` (a measure CSV of one spectrum) with every count set to `level`: a flat dark at the
// same settings.
QByteArray flatSpectrum(const QByteArray &measured, int level)
{
    QStringList lines = QString::fromUtf8(measured).split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() == 4 && cells[0] != QLatin1String("pixel"))
            line = QStringList{cells[0], cells[1], QString::number(level), QStringLiteral("0")}.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

// The value column of a CSV that `measure` or `show` wrote, spectrum after spectrum.
std::vector<double> valuesOf(const QString &csv)
{
    std::vector<double> values;
    for (const QString &line : csv.split(QLatin1Char('\n'))) {
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() == 4 && !line.startsWith(QLatin1Char('#')) && cells[0] != QLatin1String("pixel"))
            values.push_back(cells[2].isEmpty() ? std::nan("") : cells[2].toDouble());
    }
    return values;
}

} // namespace

// A dark through the shutter is kept; one with the light on (an output that shuts nothing) is
// refused, and used only when the operator says so.
TEST_F(CliJson, ALitDarkIsRefusedUnlessAccepted)
{
    const QString output = path("dark-run.csv");
    const CliResult shut = run({"measure", Serial3648, "--dark", "3", "--shutter-output", "9", "-o", output});
    EXPECT_EQ(shut.status, 0) << shut.err.toStdString();
    EXPECT_TRUE(shut.err.isEmpty()) << shut.err.toStdString();

    const CliResult lit = run({"measure", Serial3648, "--dark", "3", "--shutter-output", "3", "-o", output, "--json"});
    EXPECT_EQ(lit.status, 6);
    const QString message = documentOf(lit)[QLatin1String("error")].toString();
    EXPECT_TRUE(message.contains(QLatin1String("saturated pixels"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("above the dark level"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("--accept-lit-dark"))) << message.toStdString();

    const CliResult accepted = run({"measure", Serial3648, "--dark", "3", "--shutter-output", "3", "--accept-lit-dark", "-o", output});
    EXPECT_EQ(accepted.status, 0) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.err.contains(QLatin1String("used as --accept-lit-dark asks"))) << accepted.err.toStdString();
    EXPECT_FALSE(valuesOf(QString::fromUtf8([&] { QFile f(output); f.open(QIODevice::ReadOnly); return f.readAll(); }())).empty());

    // The same for record and calibrate, before anything is recorded or fitted.
    EXPECT_EQ(run({"record", Serial3648, path("lit.h5"), "--dark", "3", "--shutter-output", "3"}).status, 6);
    EXPECT_FALSE(QFile::exists(path("lit.h5")));
    EXPECT_EQ(run({"calibrate", Serial3648, "--dark", "3", "--shutter-output", "3"}).status, 6);
}

// record, show and calibrate take the dark, the reference and the mode as measure does: the
// recording keeps the dark and reference whatever the mode, and show writes its spectra in any.
TEST_F(CliJson, RecordShowAndCalibrateTakeDarkReferenceAndMode)
{
    const QString measured = path("measured.csv"), dark = path("dark.csv"), reference = path("reference.csv");
    ASSERT_EQ(run({"measure", Serial2048, "--integration-time", "10", "-o", measured}).status, 0);
    {
        QFile file(dark);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flatSpectrum([&] { QFile f(measured); f.open(QIODevice::ReadOnly); return f.readAll(); }(), 500));
    }
    ASSERT_TRUE(QFile::copy(measured, reference));

    // Recorded in counts: the dark and the reference are kept all the same.
    const QString recording = path("run.h5");
    const CliResult recorded = run({"record", Serial2048, recording, "--integration-time", "10", "--scans", "3", "--dark", dark,
                                    "--reference", reference, "--mode", "counts", "--json"});
    ASSERT_EQ(recorded.status, 0) << recorded.err.toStdString();
    EXPECT_EQ(documentOf(recorded)[QLatin1String("mode")].toString(), QLatin1String("counts"));
    EXPECT_EQ(documentOf(run({"show", recording, "--json"}))[QLatin1String("mode")].toString(), QLatin1String("counts"));

    const CliResult counts = run({"show", recording, "--spectrum", "2"});
    const CliResult subtracted = run({"show", recording, "--spectrum", "2", "--mode", "dark"});
    ASSERT_EQ(subtracted.status, 0) << subtracted.err.toStdString();
    EXPECT_TRUE(subtracted.out.contains(QLatin1String("# mode: ")));
    const std::vector<double> raw = valuesOf(counts.out), lessDark = valuesOf(subtracted.out);
    ASSERT_EQ(raw.size(), 2048u);
    ASSERT_EQ(lessDark.size(), raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i)
        ASSERT_DOUBLE_EQ(lessDark[i], raw[i] - 500.0) << i;
    // The recording's own reference against a file's: the same transmittance.
    const CliResult own = run({"show", recording, "--spectrum", "2", "--mode", "transmittance"});
    const CliResult given = run({"show", recording, "--spectrum", "2", "--mode", "transmittance", "--reference", reference});
    ASSERT_EQ(own.status, 0) << own.err.toStdString();
    EXPECT_EQ(valuesOf(own.out).size(), raw.size());
    EXPECT_EQ(own.out, given.out);

    // A recording without a dark says so.
    ASSERT_EQ(run({"record", Serial2048, path("plain.h5"), "--integration-time", "10", "--scans", "1"}).status, 0);
    const CliResult none = run({"show", path("plain.h5"), "--all", "--mode", "dark"});
    EXPECT_EQ(none.status, 2);
    EXPECT_TRUE(none.err.contains(QLatin1String("the recording keeps no dark; give --dark FILE"))) << none.err.toStdString();
    EXPECT_EQ(run({"show", path("plain.h5"), "--mode", "dark"}).status, 2);

    // Calibrate finds its lines on the spectrum less the dark.
    const CliResult calibrated = run({"calibrate", Serial2048, "--integration-time", "10", "--dark", dark, "--json"});
    ASSERT_EQ(calibrated.status, 0) << calibrated.err.toStdString();
    EXPECT_EQ(documentOf(calibrated)[QLatin1String("mode")].toString(), QLatin1String("dark"));
}

// Progress on a terminal (util-linux's `script` gives the command one): the count of the total,
// the last line showing the whole run, and nothing left behind when standard output goes to a file.
TEST_F(CliJson, ProgressEndsWithTheTotalAndLeavesNothingBehind)
{
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_TIME_SCALE"), QStringLiteral("1"));   // longer than the line's delay
    const QString program = QStringLiteral(MX_CLI_PROGRAM);
    const QString run = QStringLiteral("'%1' measure %2 --scans 400 --integration-time 10").arg(program, QLatin1String(Serial3648));
    const auto terminal = [&](const QString &command) {
        QProcess script;
        script.setProcessEnvironment(environment());
        script.start(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        EXPECT_TRUE(script.waitForFinished(60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        return QString::fromUtf8(script.readAllStandardOutput());
    };

    // Standard output on the terminal too: the last line stays, with the final count.
    const QString kept = terminal(run + QStringLiteral(" -o '%1'").arg(path("kept.csv")));
    EXPECT_TRUE(kept.contains(QLatin1String(" of 400 spectra, "))) << kept.toStdString();
    const QString last = kept.section(QLatin1Char('\r'), -2, -2);
    EXPECT_TRUE(last.startsWith(QLatin1String("400 of 400 spectra, "))) << kept.toStdString();
    EXPECT_TRUE(kept.endsWith(QLatin1String("\r\n"))) << kept.toStdString();

    // Standard output to a file: the line is blanked out at the end.
    const QString erased = terminal(run + QStringLiteral(" > '%1'").arg(path("erased.csv")));
    EXPECT_TRUE(erased.contains(QLatin1String(" of 400 spectra, "))) << erased.toStdString();
    EXPECT_TRUE(erased.endsWith(QLatin1Char('\r'))) << erased.toStdString();
    EXPECT_TRUE(erased.section(QLatin1Char('\r'), -2, -2).trimmed().isEmpty()) << erased.toStdString();
}
