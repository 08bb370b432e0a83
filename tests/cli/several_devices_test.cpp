// measure, record and accept on several devices of the simulated board in one process: a file,
// folder and verdict per device, and an exit status that is 0 only when every device's is.
#include "cli_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Each test names several devices in one command and then checks that results are kept apart by
// serial number, in the text, the JSON and the file names.
class SeveralDevices : public CliProcessTest {
protected:
    // Gives a path in the test's state folder, so the output files go when that folder does.
    QString path(const char *name) const { return stateFolder.filePath(QString::fromLatin1(name)); }

    // Returns the per-device entries of the JSON output. Output that is no object logs a failure
    // and gives an empty array, which the callers catch by asserting the size before they index
    // it.
    static QJsonArray devicesOf(const CliResult &result)
    {
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
        EXPECT_TRUE(document.isObject()) << result.out.toStdString();
        return document.object().value(QStringLiteral("devices")).toArray();
    }
};

TEST_F(SeveralDevices, RecordWritesAFileForEachDeviceWithTheHostTimeOfEachSpectrum)
{
    // The two serial numbers are joined by a comma. One output name serves both devices: the
    // serial number goes in before the extension, so run.h5 becomes run-2301001U1.h5.
    const CliResult result = run({"record", QStringLiteral("%1,%2").arg(Serial3648, Serial2048), path("run.h5"),
                                  "--scans", "40"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    // The text, device by device, each line after its serial number.
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Skipping empty parts drops the one after the last newline, so each remaining line belongs to
    // a device, in the order they were given.
    ASSERT_EQ(lines.size(), 2) << result.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("%1: %2: 40 spectra recorded").arg(Serial3648, path("run-2301001U1.h5"))))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("%1: %2: 40 spectra recorded").arg(Serial2048, path("run-2301002U2.h5"))))
        << lines[1].toStdString();

    // The listing shows each dataset as file, path, type and shape. A shape of (40,) for host_time
    // means one time per spectrum, and (40, 2048) for counts means spectra by pixels, so the
    // second file has its own device's width.
    const CliResult read = readEveryDataset({path("run-2301001U1.h5"), path("run-2301002U2.h5")});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("run-2301001U1.h5:entry/data/host_time int64 (40,)"))) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("run-2301002U2.h5:entry/data/host_time int64 (40,)"))) << read.out.toStdString();
    EXPECT_TRUE(read.out.contains(QStringLiteral("run-2301002U2.h5:entry/data/counts uint16 (40, 2048)"))) << read.out.toStdString();
}

TEST_F(SeveralDevices, MeasureAllWritesACsvForEachDeviceAndOneJsonEntryEach)
{
    const CliResult result = run({"measure", "all", "-o", path("spectra.csv"), "--scans", "3", "--json"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QJsonArray entries = devicesOf(result);
    ASSERT_EQ(entries.size(), 2);
    // The expected order of the entries, which the loop relies on.
    const char *serials[] = {Serial3648, Serial2048};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject device = entries[i].toObject();
        EXPECT_EQ(device.value(QStringLiteral("serialNumber")).toString(), QString::fromLatin1(serials[i]));
        EXPECT_EQ(device.value(QStringLiteral("spectraWritten")).toInt(), 3);
        // The default of -1 matters: a missing exitStatus would otherwise read as 0 and pass for
        // success.
        EXPECT_EQ(device.value(QStringLiteral("exitStatus")).toInt(-1), 0);
        // Builds the expected name from the one given: spectra.csv becomes spectra-2301001U1.csv.
        QFile csv(path("spectra.csv").replace(QStringLiteral(".csv"), QStringLiteral("-%1.csv").arg(serials[i])));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
        // Each spectrum in the file has one such header line, so 3 scans give 3.
        EXPECT_EQ(QString::fromUtf8(csv.readAll()).count(QStringLiteral("# host time: ")), 3);
    }
}

TEST_F(SeveralDevices, AcceptPassesOnlyWhenEveryDevicePassesAndReportsEachInItsOwnFolder)
{
    // The second device is in use by another program: it cannot be tested, the first still is.
    devices = "2301001U1:5:3648,2301002U2:10:2048:other";
    const CliResult result = run({"accept", "all", "--report", path("reports"), "--json"});
    // One device passes with 0 and the other ends with 7, and the process returns the 7: a failure
    // is not hidden by a device that passed.
    EXPECT_EQ(result.status, 7) << result.err.toStdString();
    const QJsonArray entries = devicesOf(result);
    ASSERT_EQ(entries.size(), 2) << result.out.toStdString();
    const QJsonObject tested = entries[0].toObject();
    EXPECT_EQ(tested.value(QStringLiteral("verdict")).toString().toStdString(), "pass");
    EXPECT_EQ(tested.value(QStringLiteral("exitStatus")).toInt(-1), 0) << result.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("reports/2301001U1/acceptance.pdf")));
    const QJsonObject busy = entries[1].toObject();
    EXPECT_EQ(busy.value(QStringLiteral("serialNumber")).toString().toStdString(), "2301002U2");
    // A device that could not be opened is incomplete rather than failed, as nothing was measured
    // on it.
    EXPECT_EQ(busy.value(QStringLiteral("verdict")).toString().toStdString(), "incomplete");
    EXPECT_EQ(busy.value(QStringLiteral("exitStatus")).toInt(), 7);
    // Even the untested device gets a report, so its folder shows why there is no verdict.
    EXPECT_TRUE(QFile::exists(path("reports/2301002U2/acceptance.json")));
}

} // namespace
