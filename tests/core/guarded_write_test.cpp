// Every write of the parameter record through the session: a backup of the record as the device
// held it first, the read-back and comparison after, and no write at all without a backup.
#include "session/device_session.h"
#include "fake_mx7730.h"
#include "qstring_printer.h"
#include "parameters/record_difference.h"
#include "text/text_conversion.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Gives each test one active device, SN1, in the fake library, and a session that keeps its
// backups in a temporary folder.
class GuardedWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        // The device must be there before updateList, because activate(0) picks from the list made
        // then.
        fake::library().devices = {fake::identity("SN1", 0)};
        session.openCommunication();
        session.updateList();
        DeviceIdentity identity{};
        ASSERT_TRUE(session.activate(0, identity));
        session.setParameterBackups(ParameterBackups(folder.path()));
        original = fake::library().parameters;
        // Clearing the calls last leaves out those made while connecting, so a test sees only what
        // its own update caused.
        fake::library().calls.clear();
    }

    // Changes a single field of the record that the session has read, so the other fields go back
    // as they were.
    ParameterUpdateResult setIntegrationTime(float value)
    {
        return session.updateParameters([value](DeviceParameters &p) { p.StandAlone.Meas.IntegrationTime = value; });
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the session, so the folder outlives it: members are destroyed in reverse
    // order.
    QTemporaryDir folder;
    DeviceSession session;
    std::vector<uint8_t> original;
};

TEST_F(GuardedWriteTest, KeepsTheRecordAsItWasThenWritesAndReadsBack)
{
    const ParameterUpdateResult result = setIntegrationTime(12.5f);
    ASSERT_TRUE(result.ok()) << result.errorText().toStdString();
    const std::string size = std::to_string(original.size());
    // The record is read in two calls, first with length 0 and then with its full size. The pair
    // before the write supplies the bytes for the backup, and the pair after it supplies those for
    // the comparison.
    EXPECT_EQ(fake::library().calls,
              (std::vector<std::string>{"MXS_GetParameter(7, 0)", "MXS_GetParameter(7, " + size + ")",
                                        "MXS_SetParameter(7)", "MXS_GetParameter(7, 0)",
                                        "MXS_GetParameter(7, " + size + ")"}));
    EXPECT_EQ(fake::parameterFields().StandAlone.Meas.IntegrationTime, 12.5f);

    // One backup of the device, holding the bytes before the write, beside its checksum.
    const QDir deviceFolder(folder.path() + QStringLiteral("/SN1"));
    // The pattern ends in .eeprom, so the .eeprom.sha256 file beside each backup is not counted.
    const QStringList backups = deviceFolder.entryList({QStringLiteral("SN1-*.eeprom")}, QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(deviceFolder.filePath(backups[0]), result.backupPath);
    const QByteArray saved = contentOf(result.backupPath);
    EXPECT_EQ(saved, QByteArray(reinterpret_cast<const char *>(original.data()), qsizetype(original.size())));
    // The line has the form sha256sum writes: the hash, two spaces, the file name without its
    // folder, a newline. It can thus be checked from within the folder.
    EXPECT_EQ(contentOf(result.backupPath + QStringLiteral(".sha256")),
              QCryptographicHash::hash(saved, QCryptographicHash::Sha256).toHex() + "  " + backups[0].toUtf8() + "\n");

    // A second write keeps the first backup and adds its own.
    ASSERT_TRUE(setIntegrationTime(20.0f).ok());
    // The two writes may follow each other within moments, and their backups must still get
    // different names.
    EXPECT_EQ(deviceFolder.entryList({QStringLiteral("SN1-*.eeprom")}, QDir::Files).size(), 2);
}

TEST_F(GuardedWriteTest, AReadBackThatDiffersIsReportedWithTheBackup)
{
    const std::size_t offset = offsetof(DeviceParameters, StandAlone.Meas.IntegrationTime);
    // The exclusive or with 0xFF changes the byte whatever it held. On a little-endian host 12.5f
    // is stored as 00 00 48 41, and its second byte becomes FF, which reads as about 12.56.
    fake::library().alterStored = [offset](std::vector<uint8_t> &stored) { stored[offset + 1] ^= 0xFF; };
    const ParameterUpdateResult result = setIntegrationTime(12.5f);
    EXPECT_EQ(result.failedStep, ParameterUpdateResult::Step::Verify);
    EXPECT_EQ(result.detail, QStringLiteral("StandAlone.Meas.IntegrationTime"));
    EXPECT_TRUE(result.errorText().contains(result.backupPath));
    EXPECT_TRUE(QFile::exists(result.backupPath));
}

// The failure is scripted from inside the store hook, so the reads before the write still succeed
// and only the read-back gets -5.
TEST_F(GuardedWriteTest, AFailedReadBackIsReportedWithItsCode)
{
    // The board stops answering once the record is written.
    fake::library().alterStored = [](std::vector<uint8_t> &) { fake::library().script("MXS_GetParameter", {-5}); };
    const ParameterUpdateResult result = setIntegrationTime(12.5f);
    EXPECT_EQ(result.failedStep, ParameterUpdateResult::Step::ReadBack);
    EXPECT_EQ(result.code, -5);
    EXPECT_TRUE(result.errorText().startsWith(
        QStringLiteral("The parameter record was written, but reading it back failed: Error in MXS_GetParameter, code -5.")));
}

TEST_F(GuardedWriteTest, NoBackupNoWrite)
{
    // The backup folder would have to be made inside a plain file.
    QFile blocker(folder.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the working folder from SetUp. No folder can be made below a plain file, not even
    // by root, whom a folder without write permission would not stop.
    session.setParameterBackups(ParameterBackups(blocker.fileName()));

    const ParameterUpdateResult result = setIntegrationTime(12.5f);
    EXPECT_EQ(result.failedStep, ParameterUpdateResult::Step::Backup);
    EXPECT_TRUE(result.errorText().startsWith(QStringLiteral("The parameter record was not written")));
    EXPECT_TRUE(fake::library().callsOf("MXS_SetParameter").empty());
    // The stored bytes are compared as well, so a change by some other way than MXS_SetParameter
    // would show.
    EXPECT_EQ(fake::library().parameters, original);
}

TEST_F(GuardedWriteTest, AFieldThatDoesNotConvertLeavesNeitherBackupNorWrite)
{
    // The exception passes through updateParameters to the caller. The change is made on the
    // record in memory before the backup is saved, so a field that fails to convert leaves the
    // folder empty.
    EXPECT_THROW(session.updateParameters([](DeviceParameters &) { parseInteger(QStringLiteral("x")); }),
                 ConversionError);
    EXPECT_TRUE(fake::library().callsOf("MXS_SetParameter").empty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(ParameterBackupsTest, ASerialNumberNeverLeadsOutOfTheBackupFolder)
{
    const ParameterBackups backups(QStringLiteral("/data/backups"));
    // Each unsuitable character becomes one underscore, so "../../etc" gives six of them before
    // "etc". An empty serial number gets a name of its own, or its backups would lie directly in
    // the main folder.
    const struct {
        const char *serial;
        const char *folder;
    } cases[] = {
        {"2301001U1", "/data/backups/2301001U1"},
        {"../../etc", "/data/backups/______etc"},
        {"a/b", "/data/backups/a_b"},
        {"", "/data/backups/unknown"},
        {"SN 1\n", "/data/backups/SN_1_"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(backups.folderOf(QString::fromLatin1(c.serial)), QString::fromLatin1(c.folder)) << c.serial;
}

}  // namespace

namespace {

TEST(RecordDifferenceTest, NamesEachDifferingFieldOnceAndBytesOutsideFieldsByPosition)
{
    // Eight bytes more than the minimum give the record a tail that belongs to no named field.
    const std::vector<uint8_t> record(MinimumParameterRecordSize + 8, 0);
    const std::size_t time = offsetof(DeviceParameters, StandAlone.Meas.IntegrationTime);
    const std::size_t tail = MinimumParameterRecordSize + 2;
    // The first and last byte of the same float must give its name only once. Bytes of the tail
    // are reported as one range with both ends included.
    const struct {
        const char *name;
        std::vector<std::size_t> changed;
        std::size_t length;
        QStringList expected;
    } cases[] = {
        {"same", {}, record.size(), {}},
        {"two bytes of one field", {time, time + 3}, record.size(), {QStringLiteral("StandAlone.Meas.IntegrationTime")}},
        {"the tail", {tail, tail + 1}, record.size(), {QStringLiteral("bytes %1 to %2").arg(tail).arg(tail + 1)}},
        {"shorter", {}, record.size() - 1,
         {QStringLiteral("the length (%1 bytes, read back %2)").arg(record.size()).arg(record.size() - 1)}},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> other = record;
        for (const std::size_t i : c.changed)
            other[i] = 0x5A;
        // Shortening comes after the changes, because their positions refer to the full record.
        other.resize(c.length);
        EXPECT_EQ(differingRecordFields(record, other), c.expected) << c.name;
    }
}

}  // namespace
