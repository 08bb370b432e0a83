// mx7730-cli accept as a process on the simulated board: a healthy device passes, each defect
// of the board alone fails exactly its own check, the report and the recordings are complete.
#include "cli_process.h"

#include "recording/recording_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const QStringList CheckIds = {"communication", "record", "dark", "linearity", "saturation", "lag",
                              "wavelength", "resolution", "timing", "digital-loopback", "analog-loopback"};

class Accept : public CliProcessTest {
protected:
    QJsonObject runJson(const QStringList &arguments, int expectedStatus)
    {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, expectedStatus) << result.err.toStdString();
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
        EXPECT_TRUE(document.isObject()) << result.out.toStdString();
        return document.object();
    }

    static QStringList failing(const QJsonObject &report)
    {
        QStringList ids;
        for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray())
            if (check.toObject().value(QStringLiteral("verdict")).toString() != QLatin1String("pass"))
                ids << check.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }

    QTemporaryDir reports;
};

TEST_F(Accept, HealthyDevicesPassWithTheirReportAndRecordings)
{
    for (const char *serial : {Serial3648, Serial2048}) {
        SCOPED_TRACE(serial);
        const QString folder = reports.filePath(QLatin1String(serial));
        const QJsonObject report = runJson({"accept", serial, "--report", folder, "--json"}, 0);
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("pass"));
        EXPECT_EQ(failing(report), QStringList());
        EXPECT_EQ(report.value(QStringLiteral("limits")).toString(), QStringLiteral(":/acceptance/limits.json"));
        EXPECT_EQ(report.value(QStringLiteral("device")).toObject().value(QStringLiteral("serialNumber")).toString(),
                  QLatin1String(serial));
        QStringList ids;
        for (const QJsonValue &check : report.value(QStringLiteral("checks")).toArray()) {
            const QJsonObject object = check.toObject();
            ids << object.value(QStringLiteral("id")).toString();
            for (const char *key : {"verdict", "value", "limit", "unit"})
                EXPECT_TRUE(object.contains(QLatin1String(key))) << key;
        }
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

        // The PDF: the checks on the first page, the plots on the second.
        QFile pdf(QDir(folder).filePath(QStringLiteral("acceptance.pdf")));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF-"));
        EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);
        EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));

        // Its first page drawn again from the JSON: the verdict in green at the top right.
        const QString picture = QDir(folder).filePath(QStringLiteral("page.png"));
        QProcess page;
        page.start(QStringLiteral(MX_ACCEPTANCE_PAGE), {QDir(folder).filePath(QStringLiteral("acceptance.json")), picture, "620"});
        ASSERT_TRUE(page.waitForFinished(30000));
        EXPECT_EQ(page.exitCode(), 0) << page.readAllStandardError().toStdString();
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
        render.start(QStringLiteral(MX_PDFTOPPM), {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile",
                                                    pdf.fileName(), QDir(folder).filePath(QStringLiteral("rendered"))});
        ASSERT_TRUE(render.waitForFinished(30000));
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        const QImage rendered(QDir(folder).filePath(QStringLiteral("rendered.png")));
        ASSERT_FALSE(rendered.isNull());
        EXPECT_NEAR(double(rendered.height()) / rendered.width(), 297.0 / 210.0, 0.02);
        EXPECT_TRUE(greenAtTopRight(rendered));
    }
}

TEST_F(Accept, EachDefectAloneFailsExactlyItsCheck)
{
    const std::pair<const char *, const char *> cases[] = {
        {"hot-pixels=5", "dark"},           {"nonlinearity=5", "linearity"},
        {"wavelength-shift=2", "wavelength"}, {"lag=2", "lag"},
        {"stuck-input=1", "digital-loopback"}, {"analog-offset=0.2", "analog-loopback"},
        {"drop=5", "timing"},
    };
    for (const auto &[defect, check] : cases) {
        SCOPED_TRACE(defect);
        extraEnvironment.insert(QStringLiteral("MX7730_SIM_DEFECTS"), QLatin1String(defect));
        const QJsonObject report = runJson({"accept", Serial3648, "--report", reports.filePath(QLatin1String(defect)), "--json"}, 1);
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
        EXPECT_EQ(failing(report), QStringList{QLatin1String(check)});
    }
}

TEST_F(Accept, LimitsFileIsLaidOverTheShippedOnesAndNamed)
{
    const QString limits = reports.filePath(QStringLiteral("strict.json"));
    QFile file(limits);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"detectors": {"5": {"temporalNoiseMaxCounts": 1}}})");
    file.close();
    const QJsonObject report =
        runJson({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("strict")), "--limits", limits, "--json"}, 1);
    EXPECT_EQ(report.value(QStringLiteral("limits")).toString(), limits);
    EXPECT_EQ(failing(report), QStringList{QStringLiteral("dark")});

    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(R"({"detectors": {"5": {"noise": 1}}})");
    file.close();
    const CliResult bad = run({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("bad")), "--limits", limits});
    EXPECT_EQ(bad.status, 3);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("unknown limit 'noise'"))) << bad.err.toStdString();
}

TEST_F(Accept, ADeviceThatCannotBeOpenedFailsEveryCheckAndUsageIsChecked)
{
    const QJsonObject report = runJson({"accept", "NOSUCH", "--report", reports.filePath(QStringLiteral("none")), "--json"}, 1);
    EXPECT_EQ(failing(report), CheckIds);
    EXPECT_EQ(run({"accept", Serial3648}).status, 2);
    EXPECT_EQ(run({"accept", Serial3648, "--report", reports.path(), "--shutter-output", "10"}).status, 2);
    // Nobody to ask without a terminal: refused at once, not left waiting for an answer.
    const CliResult attended = run({"accept", Serial3648, "--report", reports.filePath(QStringLiteral("attended")), "--shutter-output", "none"});
    EXPECT_EQ(attended.status, 2);
    EXPECT_TRUE(attended.err.contains(QStringLiteral("needs a terminal"))) << attended.err.toStdString();
    EXPECT_FALSE(QDir(reports.filePath(QStringLiteral("attended"))).exists());
}

// Without a shutter output the operator is asked on the terminal: standard input is a terminal
// here, the test answers each instruction as it appears on standard error.
class AttendedAccept : public Accept {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const char *name = ::ptsname(master);
        ASSERT_NE(name, nullptr);
        qstrncpy(terminalName, name, sizeof terminalName);
    }
    void TearDown() override
    {
        if (master >= 0)
            ::close(master);
    }

    // Runs accept, writing `answers` one by one, each when another instruction has appeared.
    CliResult runAnswering(const QString &folder, const QList<QByteArray> &answers)
    {
        QProcess process;
        const char *terminal = terminalName;
        process.setChildProcessModifier([terminal] {
            const int slave = ::open(terminal, O_RDWR | O_NOCTTY);
            if (slave >= 0)
                ::dup2(slave, STDIN_FILENO);
        });
        start(process, {"accept", Serial3648, "--report", folder, "--shutter-output", "none"});
        CliResult result;
        int answered = 0;
        while (process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            result.err += QString::fromUtf8(process.readAllStandardError());
            result.out += QString::fromUtf8(process.readAllStandardOutput());
            if (answered < answers.size() && result.err.count(QStringLiteral("press Enter")) > answered) {
                const QByteArray &answer = answers[answered++];
                EXPECT_EQ(::write(master, answer.constData(), std::size_t(answer.size())), answer.size());
            }
            if (prompts.elapsed() > 60000) {
                process.kill();
                ADD_FAILURE() << "mx7730-cli did not finish";
            }
        }
        process.waitForFinished();
        result.err += QString::fromUtf8(process.readAllStandardError());
        result.out += QString::fromUtf8(process.readAllStandardOutput());
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    int master = -1;
    char terminalName[128] = {};
    QElapsedTimer prompts;
};

TEST_F(AttendedAccept, TheOperatorIsAskedToCoverAndUncoverTheEntrance)
{
    prompts.start();
    const CliResult result = runAnswering(reports.filePath(QStringLiteral("attended")), {"\n", "\n"});
    // Nobody covered the simulated entrance, so the dark frames are lit: the test fails, but it
    // runs to its end.
    EXPECT_EQ(result.status, 1) << result.err.toStdString();
    const qsizetype cover = result.err.indexOf(QStringLiteral("Cover the entrance of the spectrometer, then press Enter."));
    const qsizetype uncover = result.err.indexOf(QStringLiteral("Uncover the entrance and turn the lamp on, then press Enter."));
    EXPECT_GE(cover, 0) << result.err.toStdString();
    EXPECT_GT(uncover, cover);
    EXPECT_EQ(result.err.count(QStringLiteral("press Enter")), 2);
    EXPECT_TRUE(result.out.contains(QRegularExpression(QStringLiteral("analog-loopback +pass")))) << result.out.toStdString();
    EXPECT_TRUE(QFile::exists(reports.filePath(QStringLiteral("attended/acceptance.pdf"))));
}

TEST_F(AttendedAccept, NoAnswerEndsTheTestAsAnInterruptDoes)
{
    prompts.start();
    // Ctrl+D at the first instruction.
    const CliResult result = runAnswering(reports.filePath(QStringLiteral("ended")), {"\x04"});
    EXPECT_EQ(result.status, 130) << result.err.toStdString();
    EXPECT_EQ(result.err.count(QStringLiteral("press Enter")), 1);
    QFile saved(reports.filePath(QStringLiteral("ended/acceptance.json")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("verdict")).toString(), QStringLiteral("fail"));
}

}  // namespace
