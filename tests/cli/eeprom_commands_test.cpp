// The record against a file from the command line, on the simulated library's factory records:
// compared (and said so in the exit status), exported and imported back to the byte, backups
// restored, and what must not be written refused before anything is.
#include "cli_process.h"
#include "qstring_printer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Runs the eeprom commands of the command line against simulated devices and judges them by exit
// status, output and the record's bytes. Most tests take a snapshot with record(), change fields
// with the set command, run the command under test and compare a new snapshot with the first. The
// set command leaves a backup of the record it replaces, and backups() finds it for the diff and
// restore cases. The statuses expected here are 0 for done, 2 for wrong usage, 3 for a refused or
// unreadable file and 4 for a diff that found differences.
class RecordCommands : public CliProcessTest {
protected:
    QString path(const char *name) const { return stateFolder.filePath(QLatin1String(name)); }

    // An unreadable file and an empty one both come back as empty bytes, so a caller that must
    // tell them apart needs a check of its own.
    static QByteArray contentOf(const QString &file)
    {
        QFile opened(file);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    }

    // Each call dumps over the same record.bin and returns the bytes read from it, so earlier
    // snapshots stay valid. A failed dump is recorded as a test failure but does not stop the
    // test, because an ASSERT cannot be used in a function that returns a value.
    QByteArray record(const char *serial)
    {
        const QString file = path("record.bin");
        const CliResult dumped = run({"eeprom", serial, "dump", file});
        EXPECT_EQ(dumped.status, 0) << dumped.err.toStdString();
        return contentOf(file);
    }

    // A wrong status is reported with the arguments and the error text, and the test goes on. The
    // result is returned so that the caller can also check the output.
    CliResult expectRun(const QStringList &arguments, int status)
    {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, status) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
        return result;
    }

    // The paths are sorted by name, which for names such as 2301001U1-20260101T000000000Z.eeprom
    // means oldest first. The pattern must match the whole name, so the .eeprom.sha256 files
    // beside them are left out. A device without backups gives an empty list, and value(0) of that
    // is an empty path.
    QStringList backups(const char *serial) const
    {
        QDir folder(dataFolder() + QStringLiteral("/mx7730/parameter-backups/") + QLatin1String(serial));
        QStringList paths;
        for (const QString &name : folder.entryList({QStringLiteral("*.eeprom")}, QDir::Files, QDir::Name))
            paths << folder.filePath(name);
        return paths;
    }
};

TEST_F(RecordCommands, DiffNamesTheDifferingFieldsAndSaysSoInItsStatus)
{
    const QString exported = path("record.json");
    expectRun({"eeprom", Serial3648, "export", exported}, 0);
    const CliResult same = expectRun({"eeprom", Serial3648, "diff", exported}, 0);
    EXPECT_EQ(same.out, QString());

    // The assignments are given in the opposite order to the one expected from the diff below, so
    // the diff's order cannot come from the command.
    expectRun({"eeprom", Serial3648, "set", "StandAlone.Meas.IntegrationTime=12.5", "UserFriendlyName=changed"}, 0);
    const QString original = QString::fromUtf8(contentOf(exported));
    // Status 4 keeps "they differ" apart from status 3, a file that could not be used.
    const CliResult text = expectRun({"eeprom", Serial3648, "diff", exported}, 4);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This has to be an ASSERT: the lines are indexed next, and a shorter list would be read past
    // its end.
    ASSERT_EQ(lines.size(), 2) << text.out.toStdString();
    // The columns are the field, the device's value and then the file's, so the new name comes
    // before the exported one.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("UserFriendlyName\tchanged\t"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("StandAlone.Meas.IntegrationTime\t12.50\t"))) << lines[1].toStdString();

    // A dump or a backup compares the same way; JSON names the sides.
    const QString backup = backups(Serial3648).value(0);
    // The set command saved this backup before it wrote, so it holds the same record as the export
    // and gives the same two differences.
    const CliResult json = expectRun({"eeprom", Serial3648, "diff", backup, "--json"}, 4);
    const QJsonObject document = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_FALSE(document[QLatin1String("same")].toBool());
    const QJsonArray differences = document[QLatin1String("differences")].toArray();
    ASSERT_EQ(differences.size(), 2);
    EXPECT_EQ(differences[1].toObject()[QLatin1String("field")].toString(), QStringLiteral("StandAlone.Meas.IntegrationTime"));
    // Numbers as numbers: the field's value, not its rounded text.
    EXPECT_EQ(differences[1].toObject()[QLatin1String("device")], QJsonValue(12.5));
    EXPECT_EQ(differences[0].toObject()[QLatin1String("device")], QJsonValue(QStringLiteral("changed")));
}

TEST_F(RecordCommands, ExportThenImportGivesTheSameBytesOnEachDetector)
{
    for (const char *serial : {Serial3648, Serial2048}) {
        const QByteArray original = record(serial);
        const QString exported = path("export.json");
        expectRun({"eeprom", serial, "export", exported}, 0);
        // One array element of each of two kinds and one text are changed, which the import must
        // report as exactly three fields.
        expectRun({"eeprom", serial, "set", "Detector.WaveLengthCalibration[1]=0.5", "Detector.DefectivePixels[3]=77",
                   "SDCard.FileRootName=ABC"}, 0);
        // Without this check the comparison after the import could pass although nothing had been
        // changed.
        ASSERT_NE(record(serial), original);

        // Counted after the set command, which has made a backup of its own, so that the one more
        // expected below can only be the import's.
        const int backupsBefore = int(backups(serial).size());
        const CliResult imported = expectRun({"eeprom", serial, "import", exported, "--yes"}, 0);
        EXPECT_TRUE(imported.out.contains(QStringLiteral("3 fields differ: Detector.WaveLengthCalibration[1], "
                                                         "Detector.DefectivePixels[3], SDCard.FileRootName")))
            << imported.out.toStdString();
        EXPECT_EQ(record(serial), original) << serial;
        // Itself undoable: the record before the import was kept.
        EXPECT_EQ(int(backups(serial).size()), backupsBefore + 1);
        // Importing the same again writes nothing.
        EXPECT_TRUE(expectRun({"eeprom", serial, "import", exported, "--yes"}, 0).out.contains(QStringLiteral("nothing written")));
    }
}

TEST_F(RecordCommands, RestoreWritesABackupBackAndRefusesADamagedOrForeignOne)
{
    const QByteArray original = record(Serial3648);
    expectRun({"eeprom", Serial3648, "set", "Detector.NrOfPixels=1000"}, 0);
    // The set command above made the device's first backup, so it holds the record from before the
    // pixel count became 1000.
    const QString backup = backups(Serial3648).value(0);
    ASSERT_EQ(contentOf(backup), original);

    const CliResult restored = expectRun({"eeprom", Serial3648, "restore", backup, "--json"}, 0);
    const QJsonObject document = QJsonDocument::fromJson(restored.out.toUtf8()).object();
    EXPECT_TRUE(document[QLatin1String("written")].toBool());
    // Only the pixel count had changed since the backup, so the restore has one field to put back.
    EXPECT_EQ(document[QLatin1String("differences")].toArray().size(), 1);
    EXPECT_EQ(record(Serial3648), original);
    // The restore reports where it saved the record it replaced; that copy must be as long as a
    // whole record.
    EXPECT_EQ(contentOf(document[QLatin1String("backup")].toString()).size(), original.size());

    // Another device's backup: its serial number and its detector differ.
    expectRun({"eeprom", Serial2048, "set", "Detector.NrOfPixels=1000"}, 0);
    const QString foreign = backups(Serial2048).value(0);
    const CliResult refused = expectRun({"eeprom", Serial3648, "restore", foreign}, 3);
    // The two devices differ in detector as well, so the message continues after the serial
    // numbers. The expected text stops before the detector's details.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("may be another device's record: it was read from device 2301002U2, not "
                                                    "2301001U1; its detector is")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("give --other-device")));
    EXPECT_EQ(record(Serial3648), original);

    // A backup changed after it was made.
    QFile file(backup);
    // ReadWrite keeps the existing content, whereas WriteOnly alone would empty the file first.
    // One byte is then changed at offset 200 while the checksum file stays as it was.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(200);
    file.write("x");
    file.close();
    const CliResult damaged = expectRun({"eeprom", Serial3648, "restore", backup}, 3);
    EXPECT_TRUE(damaged.err.contains(QStringLiteral("its checksum does not match"))) << damaged.err.toStdString();

    // A dump is not a backup.
    const QString dump = path("plain.bin");
    // Only the .eeprom file is copied, not the .sha256 beside it. The bytes are a good record, so
    // the refusal must come from the missing marks of a backup.
    ASSERT_TRUE(QFile::copy(foreign, dump));
    EXPECT_TRUE(expectRun({"eeprom", Serial3648, "restore", dump}, 3).err.contains(QStringLiteral("is not a backup")));
    EXPECT_EQ(record(Serial3648), original);
}

TEST_F(RecordCommands, ABackupIsWhoseItsRecordSaysWhateverItIsCalled)
{
    // Both devices have the 3648 detector, so only the serial number can give the foreign record
    // away, and the message below goes straight on to --other-device.
    devices = "2301001U1:5:3648,2301003U3:5:3648";
    const QByteArray own = record(Serial3648);
    const QByteArray other = record("2301003U3");
    // The other device's record under this one's backup name, with a checksum that fits it.
    QDir().mkpath(path("copied"));
    const QString copied = path("copied/2301001U1-20260101T000000000Z.eeprom");
    QFile file(copied);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(other);
    file.close();
    QFile checksum(copied + QStringLiteral(".sha256"));
    ASSERT_TRUE(checksum.open(QIODevice::WriteOnly));
    // The line has the form sha256sum writes: the digest in hex, two spaces, the file name. As the
    // digest fits the bytes, the restore cannot refuse the file as damaged.
    checksum.write(QCryptographicHash::hash(other, QCryptographicHash::Sha256).toHex() + "  2301001U1-20260101T000000000Z.eeprom\n");
    checksum.close();
    const CliResult refused = expectRun({"eeprom", Serial3648, "restore", copied}, 3);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("may be another device's record: it was read from device 2301003U3, not 2301001U1; "
                                                    "give --other-device")))
        << refused.err.toStdString();
    EXPECT_EQ(record(Serial3648), own);

    // Its JSON claiming this device's serial number does not make it this device's.
    const QString exported = path("other.json");
    expectRun({"eeprom", "2301003U3", "export", exported}, 0);
    QByteArray text = contentOf(exported);
    text.replace("\"serialNumber\": \"2301003U3\"", "\"serialNumber\": \"2301001U1\"");
    QFile edited(exported);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write(text);
    edited.close();
    EXPECT_TRUE(expectRun({"eeprom", Serial3648, "import", exported, "--yes"}, 3).err.contains(QStringLiteral("it was read from device 2301003U3")));
    EXPECT_EQ(record(Serial3648), own);

    // The same file is accepted once the option is given, which shows that nothing but the device
    // it came from stood in the way.
    expectRun({"eeprom", Serial3648, "restore", copied, "--other-device"}, 0);
    EXPECT_EQ(record(Serial3648), other);
}

TEST_F(RecordCommands, AnotherDevicesExportIsWrittenOnlyWhenConfirmed)
{
    const QString exported = path("other.json");
    expectRun({"eeprom", Serial2048, "export", exported}, 0);
    const QByteArray before = record(Serial3648);
    // The --yes option answers the import's question but does not stand for consent to another
    // device's record.
    const CliResult refused = expectRun({"eeprom", Serial3648, "import", exported, "--yes"}, 3);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("it was read from device 2301002U2, not 2301001U1"))) << refused.err.toStdString();
    EXPECT_EQ(record(Serial3648), before);

    expectRun({"eeprom", Serial3648, "import", exported, "--yes", "--other-device"}, 0);
    // The whole record is taken over to the byte, even though the two devices have different
    // detectors.
    EXPECT_EQ(record(Serial3648), record(Serial2048));
}

TEST_F(RecordCommands, ImportsThatMustNotBeWrittenAreRefusedFirst)
{
    const QString exported = path("record.json");
    expectRun({"eeprom", Serial3648, "export", exported}, 0);
    // This dump also leaves record.bin behind, which the table below offers to the import as a
    // file that is not JSON.
    const QByteArray before = record(Serial3648);
    QByteArray text = contentOf(exported);
    // 70000 is a valid JSON number but more than 65535, the highest value the field takes, so the
    // refusal is about the range and not the syntax.
    text.replace("\"Detector.NrOfPixels\": 3648", "\"Detector.NrOfPixels\": 70000");
    const QString bad = path("bad.json");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    struct Case {
        QStringList arguments;
        int status;
        QString message;
    };
    // Status 2 marks a command that is wrong as given, status 3 a file that cannot be used. The
    // first case has no terminal to ask on, so it fails for want of --yes.
    const Case cases[] = {
        {{"eeprom", Serial3648, "import", exported}, 2, "eeprom import asks before it writes, which needs a terminal: give --yes"},
        {{"eeprom", Serial3648, "import", bad, "--yes"}, 3, bad + " is refused: Detector.NrOfPixels: 70000 is out of range (0 to 65535)"},
        {{"eeprom", Serial3648, "import", path("record.bin"), "--yes"}, 3, "is not a record's JSON text"},
        {{"eeprom", Serial3648, "diff", path("none.json")}, 3, "Cannot read "},
        {{"eeprom", Serial3648, "export", exported, "--yes"}, 2, "--yes is only used with eeprom import"},
        {{"eeprom", Serial3648, "diff", exported, "--other-device"}, 2, "--other-device is only used with eeprom restore and import"},
    };
    for (const Case &c : cases) {
        const CliResult result = run(c.arguments);
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(result.status, c.status) << name << ": " << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.message)) << name << ": " << result.err.toStdString();
        // One newline means the message stands alone, with no usage text or second error after it.
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << name << ": " << result.err.toStdString();
    }
    // Checked once after all the cases, so a write by any of them would show here.
    EXPECT_EQ(record(Serial3648), before);
}

} // namespace
