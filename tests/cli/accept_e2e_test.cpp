// mx7730-cli accept as a process on the simulated board: a healthy device passes, each defect
// of the board alone fails exactly its own check, the report and the recordings are complete.
#include "cli_process.h"

#include "recording/recording_reader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// In the order the report lists its checks. The tests compare whole lists, so a check added,
// dropped or moved in the program has to be changed here as well.
const QStringList CheckIds = {"communication", "record", "dark", "linearity", "saturation", "lag",
                              "wavelength", "resolution", "timing", "digital-loopback", "analog-loopback"};

class Accept : public CliProcessTest {
protected:
    // The expectations here are not fatal. Output that is no JSON object yields an empty one,
    // whose lookups give empty values, so the caller's own checks fail without a crash.
    QJsonObject runJson(const QStringList &arguments, int expectedStatus)
    {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, expectedStatus) << result.err.toStdString();
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
        EXPECT_TRUE(document.isObject()) << result.out.toStdString();
        return document.object();
    }

    // Counts any verdict other than "pass", so "not measured" is listed too. A report without
    // checks also gives an empty list, which is why callers look at the overall verdict or the ids
    // as well.
    static QStringList failing(const QJsonObject &report)
    {
        QStringList ids;
        for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray())
            if (check.toObject().value(QStringLiteral("verdict")).toString() != QLatin1String("pass"))
                ids << check.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }

    // Fresh for each test and removed with it, so reports of one test never meet those of another.
    QTemporaryDir reports;

    // Runs accept on the 3648-pixel device once per entry of `defects`, two processes at a time: the
    // reports as JSON, in the order given.
    QList<QJsonObject> acceptEach(const QStringList &defects, const QString &folder)
    {
        QList<QJsonObject> found;
        // The last batch may hold one process: for 21 entries it starts at index 20 and the bound
        // below stops it there.
        for (qsizetype first = 0; first < defects.size(); first += 2) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (qsizetype i = first; i < std::min(first + 2, defects.size()); ++i) {
                // Overwrites the previous entry's value, so it has to be set anew before each
                // start.
                extraEnvironment.insert(QStringLiteral("MX7730_SIM_DEFECTS"), defects[i]);
                // A state folder each: two processes cannot activate one device.
                extraEnvironment.insert(QStringLiteral("MX7730_SIM_STATE_DIR"), QDir(folder).filePath(QStringLiteral("state-%1").arg(i)));
                auto process = std::make_unique<QProcess>();
                // The report folder and the results database are numbered by the entry too, so
                // that the two processes share no file.
                start(*process, {"accept", "2301001U1", "--report", QDir(folder).filePath(QStringLiteral("report-%1").arg(i)), "--json",
                                 "--database", QDir(folder).filePath(QStringLiteral("results-%1.sqlite").arg(i))});
                running.push_back(std::move(process));
            }
            // Collected in the order started, not the order finished, so that found[i] belongs to
            // defects[i]. A process that gives no JSON adds an empty object and keeps the later
            // ones in place.
            for (const auto &process : running) {
                EXPECT_TRUE(process->waitForFinished(300000));
                found << QJsonDocument::fromJson(process->readAllStandardOutput()).object();
            }
        }
        // Later runs in the same test would otherwise inherit the last defect and its state
        // folder.
        extraEnvironment.remove(QStringLiteral("MX7730_SIM_DEFECTS"));
        extraEnvironment.remove(QStringLiteral("MX7730_SIM_STATE_DIR"));
        return found;
    }
};

// Healthy devices are not failed, whatever the noise: a sample of seeds, among them those whose
// noise peaks near untabulated lines once failed the wavelength check. Both devices are tested at
// once by one command. A run that lost a spectrum on a loaded machine may be incomplete; it never
// fails.
TEST_F(Accept, HealthyDevicesAreNotFailedWhateverTheNoise)
{
    for (const char *seed : {"29", "40", "41", "43", "205"}) {
        SCOPED_TRACE(seed);
        extraEnvironment.insert(QStringLiteral("MX7730_SIM_SEED"), QString::fromLatin1(seed));
        // Each seed has its own report folder, while the results of the five runs go into one
        // database.
        const CliResult accepted = run({"accept", "all", "--report", reports.filePath(QStringLiteral("seed-%1").arg(seed)),
                                        "--json", "--database", reports.filePath(QStringLiteral("results.sqlite"))});
        // 7 is the status of an incomplete test, as in the test of unreachable devices below.
        EXPECT_TRUE(accepted.status == 0 || accepted.status == 7) << accepted.status << accepted.err.toStdString();
        const QJsonObject result = QJsonDocument::fromJson(accepted.out.toUtf8()).object();
        for (const QJsonValue &device : result.value(QStringLiteral("devices")).toArray()) {
            const QJsonObject report = device.toObject();
            SCOPED_TRACE(report.value(QStringLiteral("serialNumber")).toString().toStdString());
            EXPECT_NE(report.value(QStringLiteral("verdict")).toString().toStdString(), "fail") << failing(report).join(QLatin1Char(' ')).toStdString();
            // Stricter than the verdict: the wavelength check must have passed, since one left
            // unmeasured is listed by failing() too.
            EXPECT_FALSE(failing(report).contains(QStringLiteral("wavelength")));
        }
        // With no devices in the output the loop above would check nothing and pass.
        EXPECT_EQ(result.value(QStringLiteral("devices")).toArray().size(), 2);
    }
}

TEST_F(Accept, HealthyDevicesPassWithTheirReportAndRecordings)
{
    for (const char *serial : {Serial3648, Serial2048}) {
        SCOPED_TRACE(serial);
        const QString folder = reports.filePath(QLatin1String(serial));
        const QJsonObject report =
            runJson({"accept", serial, "--report", folder, "--json", "--bench", "bench-7", "--operator", "kim"}, 0);
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
        EXPECT_EQ(failing(report), QStringList());
        // Traceable: who, which program, which limits, which recordings.
        const QJsonObject limits = report.value(QStringLiteral("limits")).toObject();
        EXPECT_EQ(limits.value(QStringLiteral("name")).toString(), QStringLiteral("built-in limits"));
        // A SHA-256 is 32 bytes, written as 64 hexadecimal digits.
        EXPECT_EQ(limits.value(QStringLiteral("sha256")).toString().size(), 64);
        EXPECT_FALSE(limits.value(QStringLiteral("version")).toString().isEmpty());
        // fromString gives a null id for text that is not a UUID, so this checks the form as well
        // as the presence.
        EXPECT_FALSE(QUuid::fromString(report.value(QStringLiteral("runId")).toString()).isNull());
        EXPECT_EQ(report.value(QStringLiteral("bench")).toString(), QStringLiteral("bench-7"));
        EXPECT_EQ(report.value(QStringLiteral("operator")).toString(), QStringLiteral("kim"));
        EXPECT_FALSE(report.value(QStringLiteral("programVersion")).toString().isEmpty());
        EXPECT_EQ(report.value(QStringLiteral("device")).toObject().value(QStringLiteral("recordSha256")).toString().size(), 64);
        const QJsonArray recordings = report.value(QStringLiteral("recordingFiles")).toArray();
        ASSERT_GE(recordings.size(), 18);
        for (const QJsonValue &file : recordings) {
            const QString name = file.toObject().value(QStringLiteral("name")).toString();
            // The names in the report are relative to its folder, so the folder can be moved as a
            // whole. The hash is worked out again from the bytes on disk, which catches a file
            // changed after it was hashed.
            QFile bytes(QDir(folder).filePath(name));
            ASSERT_TRUE(bytes.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(file.toObject().value(QStringLiteral("sha256")).toString(),
                      QString::fromLatin1(QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex()));
        }
        EXPECT_EQ(report.value(QStringLiteral("device")).toObject().value(QStringLiteral("serialNumber")).toString(),
                  QLatin1String(serial));
        QStringList ids;
        for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray()) {
            const QJsonObject object = check.toObject();
            ids << object.value(QStringLiteral("id")).toString();
            // A passed check has to carry its value, limit and unit as well, not just a failed
            // one.
            for (const char *key : {"verdict", "value", "limit", "unit"})
                EXPECT_TRUE(object.contains(QLatin1String(key))) << key;
        }
        // Compares the order as well as the set, so a check left out, repeated or moved is caught.
        EXPECT_EQ(ids, CheckIds);

        // The same document in the folder, and the frames beside it.
        QFile saved(QDir(folder).filePath(QStringLiteral("acceptance.json")));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object(), report);
        RecordingReader dark;
        ASSERT_TRUE(dark.open(QDir(folder).filePath(QStringLiteral("frames/01-dark-short.h5")))) << dark.error().toStdString();
        EXPECT_EQ(dark.spectrumCount(), 16u);
        EXPECT_EQ(dark.header().serialNumber, QLatin1String(serial));
        EXPECT_FLOAT_EQ(dark.header().settings.IntegrationTime, 10.0f);
        EXPECT_GE(QDir(folder + QStringLiteral("/frames")).entryList({QStringLiteral("*.h5")}).size(), 18);
        // Read whole by an outside reader, every dataset of every recording.
        QStringList frames;
        for (const QString &name : QDir(folder + QStringLiteral("/frames")).entryList({QStringLiteral("*.h5")}))
            frames << QDir(folder + QStringLiteral("/frames")).filePath(name);
        // The recordings go to the reader in a single call, so one unreadable file fails the whole
        // step.
        const CliResult outside = readEveryDataset(frames);
        ASSERT_EQ(outside.status, 0) << outside.err.toStdString();
        // The line is counted over the joint output: as many as there are files, so a recording
        // without its 49664-byte record leaves the count short.
        EXPECT_EQ(outside.out.count(QStringLiteral("parameter_record uint8 (49664,)")), frames.size()) << outside.out.toStdString();

        // The PDF: the checks on the first page, the plots on the second.
        QFile pdf(QDir(folder).filePath(QStringLiteral("acceptance.pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        // Latin-1 turns each byte into one character, so the binary parts do not disturb the
        // search. The [^s] keeps out the /Pages node, which is the tree above the pages and not a
        // page.
        EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);
        EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

        // Its first page drawn again from the JSON: the verdict in green at the top right.
        const QString picture = QDir(folder).filePath(QStringLiteral("page.png"));
        QProcess page;
        page.start(QStringLiteral(MX_ACCEPTANCE_PAGE), {QDir(folder).filePath(QStringLiteral("acceptance.json")), picture, "620"});
        ASSERT_TRUE(page.waitForFinished(30000));
        EXPECT_EQ(page.exitCode(), 0) << page.readAllStandardError().toStdString();
        // Searches the right quarter of the top tenth; one clearly green pixel is enough. At 620
        // pixels wide that is x from 465 to 619. An image that failed to load has no width, so the
        // answer is false.
        const auto greenAtTopRight = [](const QImage &image) {
            for (int x = image.width() * 3 / 4; x < image.width(); ++x)
                for (int y = 0; y < image.height() / 10; ++y)
                    if (qGreen(image.pixel(x, y)) > 90 && qRed(image.pixel(x, y)) < 60 && qBlue(image.pixel(x, y)) < 60)
                        return true;
            return false;
        };
        const QImage image(picture);
        ASSERT_EQ(image.width(), 620);
        EXPECT_TRUE(greenAtTopRight(image));

        // The PDF as an outside reader draws it: an A4 page, the same verdict at the top right.
        ASSERT_FALSE(QStringLiteral(MX_PDFTOPPM).isEmpty()) << "pdftoppm (poppler-utils) draws the PDF in this test";
        QProcess render;
        // With -singlefile the output is named rendered.png, without a page number. At 60 dots per
        // inch an A4 page is about 496 by 702 pixels, enough to find the verdict's colour.
        render.start(QStringLiteral(MX_PDFTOPPM), {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                                                    pdf.fileName(), QDir(folder).filePath(QStringLiteral("rendered"))});
        ASSERT_TRUE(render.waitForFinished(30000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        const QImage rendered(QDir(folder).filePath(QStringLiteral("rendered.png")));
        ASSERT_FALSE(rendered.isNull());
        // A4 is 210 by 297 mm, a ratio of about 1.414; the tolerance takes up the rounding to
        // whole pixels.
        EXPECT_NEAR(double(rendered.height()) / rendered.width(), 297.0 / 210.0, 0.02);
        EXPECT_TRUE(greenAtTopRight(rendered));

        // Its text as an outside reader extracts it: what traces the report.
        ASSERT_FALSE(QStringLiteral(MX_PDFTOTEXT).isEmpty()) << "pdftotext (poppler-utils) reads the PDF in this test";
        QProcess text;
        // The final dash sends the text to standard output, so no further file is written.
        text.start(QStringLiteral(MX_PDFTOTEXT), {"-layout", pdf.fileName(), "-"});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString extracted = QString::fromUtf8(text.readAllStandardOutput());
        // Each value must come out in one piece: a hash wrapped over two lines in the PDF would
        // not be found.
        for (const QString &wanted : {report.value(QStringLiteral("runId")).toString(), report.value(QStringLiteral("programVersion")).toString(),
                                      QStringLiteral("bench-7"), QStringLiteral("kim"), limits.value(QStringLiteral("sha256")).toString(),
                                      recordings.at(0).toObject().value(QStringLiteral("sha256")).toString()})
            EXPECT_TRUE(extracted.contains(wanted)) << wanted.toStdString();
    }
}

// Each defect of the simulated board at sizes across its limit: past it, its own check fails and
// no other; well inside it, the device passes.
TEST_F(Accept, EachDefectFailsItsOwnCheckPastItsLimitAndPassesWellInside)
{
    // The second value is the one check expected to fail, or null where the device must still
    // pass. For nonlinearity, 0.3 is inside the limit, while 2 and 5 are past it. Hot pixels,
    // stuck inputs and drops have no passing size here.
    const std::pair<const char *, const char *> cases[] = {
        {"hot-pixels=1", "dark"},              {"hot-pixels=5", "dark"},
        {"nonlinearity=0.3", nullptr},         {"nonlinearity=2", "linearity"},      {"nonlinearity=5", "linearity"},
        {"wavelength-shift=0.3", nullptr},     {"wavelength-shift=0.6", "wavelength"}, {"wavelength-shift=2", "wavelength"},
        {"lag=0.2", nullptr},                  {"lag=1", "lag"},                     {"lag=2", "lag"},
        {"stuck-input=0", "digital-loopback"}, {"stuck-input=1", "digital-loopback"},
        {"analog-offset=0.02", nullptr},       {"analog-offset=0.1", "analog-loopback"}, {"analog-offset=0.2", "analog-loopback"},
        {"drop=1", "timing"},                  {"drop=5", "timing"},
    };
    QStringList defects;
    for (const auto &c : cases)
        defects << QLatin1String(c.first);
    const QList<QJsonObject> found = acceptEach(defects, reports.filePath(QStringLiteral("sizes")));
    ASSERT_EQ(found.size(), defects.size());
    for (qsizetype i = 0; i < defects.size(); ++i) {
        SCOPED_TRACE(defects[i].toStdString());
        const char *check = cases[i].second;
        EXPECT_EQ(found[i].value(QStringLiteral("verdict")).toString(), check ? QStringLiteral("fail") : QStringLiteral("pass"));
        // The full list is compared, so a defect that also upsets a neighbouring check is caught.
        EXPECT_EQ(failing(found[i]), check ? QStringList{QLatin1String(check)} : QStringList());
    }
}

// Two defects at once: both their checks fail, and no other.
TEST_F(Accept, EachPairOfDefectsFailsBothTheirChecksAndNoOther)
{
    // The largest size of each defect in the table above, well past its limit, so that a second
    // defect has less chance of hiding it.
    const std::pair<const char *, const char *> defects[] = {
        {"hot-pixels=5", "dark"},        {"nonlinearity=5", "linearity"},      {"wavelength-shift=2", "wavelength"},
        {"lag=2", "lag"},                {"stuck-input=1", "digital-loopback"}, {"analog-offset=0.2", "analog-loopback"},
        {"drop=5", "timing"},
    };
    QStringList pairs;
    std::vector<QStringList> expected;
    // Starting b after a takes each pair once and never a defect with itself: seven defects give
    // 21 pairs.
    for (std::size_t a = 0; a < std::size(defects); ++a)
        for (std::size_t b = a + 1; b < std::size(defects); ++b) {
            // Both defects travel in the one environment variable, separated by a comma.
            pairs << QStringLiteral("%1,%2").arg(QLatin1String(defects[a].first), QLatin1String(defects[b].first));
            QStringList checks{QLatin1String(defects[a].second), QLatin1String(defects[b].second)};
            // The report lists failures in its own order, which differs from the table's:
            // wavelength-shift stands before lag above, but the report has lag before wavelength.
            // The expected pair is sorted to match.
            std::sort(checks.begin(), checks.end(), [](const QString &x, const QString &y) {
                return CheckIds.indexOf(x) < CheckIds.indexOf(y);
            });
            expected.push_back(checks);
        }
    const QList<QJsonObject> found = acceptEach(pairs, reports.filePath(QStringLiteral("pairs")));
    ASSERT_EQ(found.size(), pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].toStdString());
        EXPECT_EQ(found[i].value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
        EXPECT_EQ(failing(found[i]), expected[std::size_t(i)]);
    }
}

TEST_F(Accept, LimitsFileIsLaidOverTheShippedOnesAndNamed)
{
    const QString limits = reports.filePath(QStringLiteral("strict.json"));
    QFile file(limits);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only this one limit is given. As dark is the only check that then fails, the others keep
    // their built-in limits.
    file.write(R"({"detectors": {"5": {"temporalNoiseMaxCounts": 1}}})");
    file.close();
    const QJsonObject report =
        runJson({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("strict")), "--limits", limits, "--json"}, 1);
    // The report names the file by its path where it would otherwise say "built-in limits".
    EXPECT_EQ(report.value(QStringLiteral("limits")).toObject().value(QStringLiteral("name")).toString(), limits);
    EXPECT_EQ(failing(report), QStringList{QStringLiteral("dark")});

    // Truncating matters: the new text is shorter, and the tail of the old one would leave broken
    // JSON.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(R"({"detectors": {"5": {"noise": 1}}})");
    file.close();
    const CliResult bad = run({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("bad")), "--limits", limits});
    // An unknown key is refused with its name instead of being ignored, so a misspelt limit cannot
    // silently leave the built-in one in force.
    EXPECT_EQ(bad.status, 3);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("unknown limit 'noise'"))) << bad.err.toStdString();
}

TEST_F(Accept, ADeviceThatCannotBeReachedIsIncompleteAndUsageIsChecked)
{
    // Not attached, or another program's: nothing of it is judged, every check says so.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_DEVICES"), QStringLiteral("2301001U1:5:3648,2301003U3:10:2048:other"));
    for (const char *serial : {"NOSUCH", "2301003U3"}) {
        SCOPED_TRACE(serial);
        const QJsonObject report = runJson({"accept", serial, "--report", reports.filePath(QLatin1String(serial)), "--json"}, 7);
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
        // An unmeasured check is not a pass, so the list of those not passed is the complete one.
        EXPECT_EQ(failing(report), CheckIds);
        for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray())
            EXPECT_EQ(check.toObject().value(QStringLiteral("verdict")).toString(), QStringLiteral("not measured"));
        const QString note = report.value(QStringLiteral("checks")).toArray().at(0).toObject().value(QStringLiteral("note")).toString();
        // The two serials fail for different reasons, and the note on the first check has to tell
        // them apart.
        EXPECT_TRUE(note.contains(QLatin1String(serial[0] == 'N' ? "attached" : "in use by another program"))) << note.toStdString();
    }
    // The same --report again: the earlier report stays, the new one gets a folder of its own.
    const QString first = reports.filePath(QStringLiteral("NOSUCH"));
    QFile earlier(QDir(first).filePath(QStringLiteral("acceptance.json")));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The bytes are kept, not just the fact that the file exists, so that a rewrite of the earlier
    // report would be noticed.
    const QByteArray earlierBytes = earlier.readAll();
    earlier.close();
    const CliResult again = run({"accept", "NOSUCH", "--report", first});
    EXPECT_EQ(again.status, 7) << again.err.toStdString();
    EXPECT_TRUE(again.err.contains(QStringLiteral("holds an earlier report"))) << again.err.toStdString();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), earlierBytes);
    // The new folder lies inside the old one and its name begins with the serial number.
    const QStringList own = QDir(first).entryList({QStringLiteral("NOSUCH-*")}, QDir::Dirs);
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(first).filePath(own.front() + QStringLiteral("/acceptance.json"))));
    // The usage checks below need the default devices back: a wrong status should come from the
    // arguments, not from the device list.
    extraEnvironment.remove(QStringLiteral("MX7730_SIM_DEVICES"));
    // Status 2 is for a wrong command line: here the report folder is missing, below an output
    // number is not accepted.
    EXPECT_EQ(run({"accept", Serial3648}).status, 2);
    EXPECT_EQ(run({"accept", Serial3648, "--report", reports.path(), "--shutter-output", "10"}).status, 2);
    // Nobody to ask without a terminal: refused at once, not left waiting for an answer.
    const CliResult attended = run({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("attended")), "--shutter-output", "none"});
    EXPECT_EQ(attended.status, 2);
    EXPECT_TRUE(attended.err.contains(QStringLiteral("needs a terminal"))) << attended.err.toStdString();
    // Refused before anything was written, so not even the report folder exists.
    EXPECT_FALSE(QDir(reports.filePath(QStringLiteral("attended"))).exists());
}

// Without a shutter output the operator is asked on the terminal: standard input is a terminal
// here, the test answers each instruction as it appears on standard error.
class AttendedAccept : public Accept {
protected:
    void SetUp() override
    {
        // Opens the test's end of a pseudo-terminal. O_NOCTTY keeps it from becoming the
        // controlling terminal of the test itself. The other end can be opened only after grantpt
        // and unlockpt.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const char *name = ::ptsname(master);
        ASSERT_NE(name, nullptr);
        // ptsname returns a buffer that a later call may overwrite, so the name is copied.
        qstrncpy(terminalName, name, sizeof terminalName);
    }
    void TearDown() override
    {
        // Runs after a failed SetUp too, when there may be nothing to close.
        if (master >= 0)
            ::close(master);
    }

    // Runs accept, writing `answers` one by one, each when another instruction has appeared.
    CliResult runAnswering(const QString &folder, const QList<QByteArray> &answers)
    {
        QProcess process;
        const char *terminal = terminalName;
        // Runs in the child between fork and exec, where only simple system calls are allowed. It
        // therefore captures a plain pointer to a name prepared beforehand. QProcess has set up
        // the standard channels by then, so dup2 replaces its standard input.
        process.setChildProcessModifier([terminal] {
            const int slave = ::open(terminal, O_RDWR | O_NOCTTY);
            if (slave >= 0)
                ::dup2(slave, STDIN_FILENO);
        });
        start(process, {"accept", Serial3648, "--report", folder, "--shutter-output", "none"});
        CliResult result;
        int answered = 0;
        while (process.state() != QProcess::NotRunning) {
            // Waits at most 200 ms, so the loop also gets to the time limit below when the program
            // prints nothing.
            process.waitForReadyRead(200);
            result.err += QString::fromUtf8(process.readAllStandardError());
            result.out += QString::fromUtf8(process.readAllStandardOutput());
            // Counts in the whole text so far, so a prompt that arrives in two pieces is still
            // found. The first prompt makes the count 1, above 0, and sends the first answer; the
            // next is held back until the count reaches 2. An early answer might be lost or taken
            // for the wrong question.
            if (answered < answers.size() && result.err.count(QStringLiteral("press Enter")) > answered) {
                const QByteArray &answer = answers[answered++];
                EXPECT_EQ(::write(master, answer.constData(), std::size_t(answer.size())), answer.size());
            }
            // Measured from when the test started the timer, not from the start of this call.
            if (prompts.elapsed() > 60000) {
                process.kill();
                ADD_FAILURE() << "mx7730-cli did not finish";
            }
        }
        process.waitForFinished();
        // Picks up what was printed between the last read in the loop and the end of the process.
        result.err += QString::fromUtf8(process.readAllStandardError());
        result.out += QString::fromUtf8(process.readAllStandardOutput());
        // A killed or crashed process has no exit code of its own; -1 cannot be taken for one of
        // the statuses the tests expect.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    int master = -1;
    char terminalName[128] = {};
    // The test has to start it before calling runAnswering, as the elapsed time of a timer that
    // was never started is undefined.
    QElapsedTimer prompts;
};

TEST_F(AttendedAccept, TheOperatorIsAskedToCoverAndUncoverTheEntrance)
{
    prompts.start();
    const CliResult result = runAnswering(reports.filePath(QStringLiteral("attended")), {"\n", "\n"});
    // Nobody covered the simulated entrance, so the dark frames are lit: said so, and the test is
    // incomplete rather than failed, but it runs to its end.
    EXPECT_EQ(result.status, 7) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("the dark frames are lit"))) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains(QStringLiteral("no light reached"))) << result.out.toStdString();
    const qsizetype cover = result.err.indexOf(QStringLiteral("Cover the entrance of the spectrometer, then press Enter."));
    const qsizetype uncover = result.err.indexOf(QStringLiteral("Uncover the entrance and turn the lamp on, then press Enter."));
    EXPECT_GE(cover, 0) << result.err.toStdString();
    // Also fails if the second instruction never came, since indexOf then gives -1.
    EXPECT_GT(uncover, cover);
    EXPECT_EQ(result.err.count(QStringLiteral("press Enter")), 2);
    // The lit dark frames must not stop checks that do not depend on them; this is the last one in
    // the list.
    EXPECT_TRUE(result.out.contains(QRegularExpression(QStringLiteral("analog-loopback +pass")))) << result.out.toStdString();
    EXPECT_TRUE(QFile::exists(reports.filePath(QStringLiteral("attended/acceptance.pdf"))));
}

TEST_F(AttendedAccept, NoAnswerEndsTheTestAsAnInterruptDoes)
{
    prompts.start();
    // Ctrl+D at the first instruction.
    const CliResult result = runAnswering(reports.filePath(QStringLiteral("ended")), {"\x04"});
    // The shell's convention for a program ended by an interrupt: 128 plus 2, the number of
    // SIGINT.
    EXPECT_EQ(result.status, 130) << result.err.toStdString();
    // The missing answer ends the test; the second instruction must not be put to an operator who
    // has gone.
    EXPECT_EQ(result.err.count(QStringLiteral("press Enter")), 1);
    QFile saved(reports.filePath(QStringLiteral("ended/acceptance.json")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete"));
    // Checks finished before the end may have passed and the rest stay unmeasured, but the break
    // itself must not count against the device.
    for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray())
        EXPECT_NE(check.toObject().value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"))
            << check.toObject().value(QStringLiteral("id")).toString().toStdString();
}

// With standard error on a terminal and standard output elsewhere, the check under way is shown
// and erased again: the terminal's last line is blank once the test has ended.
TEST_F(AttendedAccept, TheCheckUnderWayIsNotLeftOnTheTerminal)
{
    QProcess process;
    const char *terminal = terminalName;
    // Only standard error goes to the terminal here; standard output stays with QProcess.
    process.setChildProcessModifier([terminal] {
        const int slave = ::open(terminal, O_RDWR | O_NOCTTY);
        if (slave >= 0)
            ::dup2(slave, STDERR_FILENO);
    });
    start(process, {"accept", Serial3648, "--report", reports.filePath(QStringLiteral("shown"))});
    QByteArray shown;
    char chunk[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // Reads while the program runs, because a terminal nobody reads fills up and would block the
    // writer. The non-blocking read returns at once when nothing has come, and the 50 ms wait sets
    // the pace.
    while (!process.waitForFinished(50)) {
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got > 0)
            shown.append(chunk, got);
    }
    // Takes what is still in the terminal after the program has ended; the first read with nothing
    // to give ends the loop.
    for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;)
        shown.append(chunk, got);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Shows that the progress line did appear; without it, a blank last line would prove nothing.
    EXPECT_TRUE(shown.contains("dark               ...")) << shown.toStdString();
    // The last line as the terminal shows it: each carriage return writes over it from the left.
    QByteArray line;
    // Each part covers the start of the line and leaves the rest standing: "abc" followed by "x"
    // shows "xbc". A shorter text written over a longer one is thus still seen unless blanks cover
    // it.
    for (const QByteArray &part : shown.mid(shown.lastIndexOf('\n') + 1).split('\r'))
        line = part + line.mid(part.size());
    EXPECT_TRUE(line.trimmed().isEmpty()) << line.toStdString();
}

}  // namespace
