// The parameter window's record against files, on the scripted fake library: an export compared
// with the device field by field, an import shown before it is written, the device's backups
// listed and the chosen one restored through the guarded write, another device's backup written
// only when the operator says so, and a damaged one never.
#include "eeprom_window_fixture.h"

#include "backup_list_dialog.h"
#include "file_dialog.h"
#include "file_dialog.h"
#include "parameters/parameter_backup.h"
#include "question_box.h"
#include "record_comparison_dialog.h"
#include "parameters/record_json.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

namespace {

// Runs `act` on the next modal dialog of type Dialog once exec() shows it; `act` must close it.
template <class Dialog, class Act>
void whenShown(Act act, int triesLeft = 400)
{
    // The click that opens a dialog blocks inside exec(), so the step has to be queued before the
    // click and run from the dialog's own event loop. The first look comes at 0 ms and the later
    // ones 5 ms apart: counting down from 400 to 0 gives the dialog about two seconds to appear.
    QTimer::singleShot(triesLeft == 400 ? 0 : 5, [act, triesLeft] {
        // The cast yields null both when no modal widget is up and when the one on top is of
        // another type; either way the search goes on.
        if (auto *dialog = dynamic_cast<Dialog *>(QApplication::activeModalWidget())) {
            act(*dialog);
            return;
        }
        if (triesLeft > 0) {
            whenShown<Dialog>(act, triesLeft - 1);
            return;
        }
        // Out of tries: the test fails here, and a modal dialog of another type is closed so that
        // its exec() returns and the run does not hang.
        ADD_FAILURE() << "no dialog was shown";
        if (QWidget *other = QApplication::activeModalWidget())
            other->close();
    });
}

// One text per column, with an empty string for a cell that has no item, so that an index into the
// result is the column number.
QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

class EEpromRecordFilesTest : public EEpromWindowTest {
protected:
    // The order matters: the device must be in the fake library before the list is updated, and
    // the list must hold it before index 0 can be activated. The call log is cleared last, so that
    // a test counts its own calls and not those of the set-up.
    void SetUp() override
    {
        EEpromWindowTest::SetUp();
        fake::library().devices = {fake::identity("SN1", StatusAvailable)};
        session.openCommunication();
        session.updateList();
        DeviceIdentity identity{};
        ASSERT_TRUE(session.activate(0, identity));
        session.setParameterBackups(ParameterBackups(folder.filePath(QStringLiteral("backups"))));
        // Both choosers read chosenFile when they are called, not when they are installed, so a
        // test can point them elsewhere between two clicks. The setter hands back the chooser it
        // replaces, which TearDown() needs.
        previousSave = setSaveFileChooser([this](QWidget *, const QString &, const QString &suggested, const QString &) {
            suggestedName = suggested;
            return chosenFile;
        });
        previousOpen = setOpenFileChooser([this](QWidget *, const QString &, const QString &, const QString &) { return chosenFile; });
        previousAnswerer = setQuestionAnswerer([this](const QString &text) {
            questions << text;
            return answer;
        });
        fake::library().calls.clear();
    }
    // The installed lambdas hold a pointer to this fixture, so the earlier functions must be back
    // in place before it is destroyed.
    void TearDown() override
    {
        setQuestionAnswerer(std::move(previousAnswerer));
        setOpenFileChooser(std::move(previousOpen));
        setSaveFileChooser(std::move(previousSave));
        EEpromWindowTest::TearDown();
    }

    // The device's record exported through the window.
    std::vector<uint8_t> exportRecord()
    {
        // chosenFile keeps this path after the export, so a later click on Compare or Import in
        // the same test opens the file written here.
        chosenFile = folder.filePath(QStringLiteral("exported.json"));
        window.btnExport->click();
        QFile file(chosenFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        try {
            // Parsing the text back lets a test compare record bytes instead of JSON layout. A
            // parse error becomes a test failure and an empty vector, which then differs from a
            // real record.
            return recordFromJson(file.readAll()).bytes;
        } catch (const RecordTextError &error) {
            ADD_FAILURE() << error.message().toStdString();
            return {};
        }
    }

    std::vector<ParameterBackups::Backup> backups() { return session.parameterBackups().list(QStringLiteral("SN1")); }

    // A save from the window with one field edited: the record before it becomes a backup.
    void saveWithPixels(const char *pixels)
    {
        // A successful save closes the window, so it is shown again before each edit; this lets a
        // test call the helper several times in a row.
        showWindow();
        edit("edtNrOfPixels")->setText(QLatin1String(pixels));
        save();
    }

    QTemporaryDir folder;
    QString chosenFile;
    QString suggestedName;
    // The operator's reply to a question, "no" unless a test sets it before the click that asks.
    bool answer = false;
    QStringList questions;
    SaveFileChooser previousSave;
    OpenFileChooser previousOpen;
    QuestionAnswerer previousAnswerer;
};

TEST_F(EEpromRecordFilesTest, AnExportComparedWithTheDeviceShowsOnlyTheDifferingFields)
{
    const std::vector<uint8_t> exported = exportRecord();
    EXPECT_EQ(exported, fake::library().parameters);
    EXPECT_EQ(suggestedName, QStringLiteral("SN1.json"));

    // The device moves away from the file after the export: it now holds 1024 and 2.5, while the
    // file still has 2048 and 1.23. The rows below give the field's name, then the device's value,
    // then the file's.
    record().Detector.NrOfPixels = 1024;
    record().Detector.Gain[0] = 2.5f;
    QStringList rows[2];
    // Starts as true, the opposite of what is expected, so the check after the click cannot pass
    // unless the dialog was really looked at.
    bool offersWrite = true;
    whenShown<RecordComparisonDialog>([&](RecordComparisonDialog &dialog) {
        offersWrite = dialog.btnWrite != nullptr;
        EXPECT_EQ(dialog.tblDifferences->rowCount(), 2);
        rows[0] = rowTexts(dialog.tblDifferences, 0);
        rows[1] = rowTexts(dialog.tblDifferences, 1);
        dialog.btnClose->click();
    });
    window.btnCompare->click();
    EXPECT_FALSE(offersWrite);
    EXPECT_EQ(rows[0], (QStringList{"Detector.NrOfPixels", "1024", "2048"}));
    EXPECT_EQ(rows[1], (QStringList{"Detector.Gain[0]", "2.50", "1.23"}));
    EXPECT_EQ(setParameterCalls(), 0u);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('\n').toStdString();
}

TEST_F(EEpromRecordFilesTest, ControlCharactersOfANameAreShownEscapedInTheComparison)
{
    exportRecord();
    const char name[] = "Bench 7\x1b[8m\r\nX\x07";
    // The whole field is zeroed first, so nothing of the old name follows the new one; the copy
    // leaves out the literal's own NUL.
    std::memset(record().UserFriendlyName, 0, sizeof record().UserFriendlyName);
    std::memcpy(record().UserFriendlyName, name, sizeof name - 1);
    QStringList row;
    whenShown<RecordComparisonDialog>([&](RecordComparisonDialog &dialog) {
        row = rowTexts(dialog.tblDifferences, 0);
        dialog.btnClose->click();
    });
    window.btnCompare->click();
    EXPECT_EQ(row.value(0), QStringLiteral("UserFriendlyName"));
    // Escape becomes \e, carriage return and line feed become \r and \n, and the bell, code 7,
    // becomes \x07; the printable "[8m" stays as it is.
    EXPECT_EQ(row.value(1), QStringLiteral("Bench 7\\e[8m\\r\\nX\\x07"));
}

TEST_F(EEpromRecordFilesTest, AnImportIsShownThenWrittenThroughTheGuard)
{
    const std::vector<uint8_t> exported = exportRecord();
    record().Detector.NrOfPixels = 1024;
    // The device's record as it stands with 1024 pixels, taken before the import: this is what the
    // backup has to contain.
    const std::vector<uint8_t> before = fake::library().parameters;

    // Closed without writing: nothing written.
    whenShown<RecordComparisonDialog>([](RecordComparisonDialog &dialog) { dialog.btnClose->click(); });
    window.btnImport->click();
    EXPECT_EQ(setParameterCalls(), 0u);

    QString summary;
    // Each whenShown() serves a single dialog, so the second import needs its own.
    whenShown<RecordComparisonDialog>([&](RecordComparisonDialog &dialog) {
        summary = dialog.lblSummary->text();
        dialog.btnWrite->click();
    });
    window.btnImport->click();
    EXPECT_EQ(summary, QStringLiteral("1 field differs: Detector.NrOfPixels"));
    EXPECT_EQ(written(), exported);
    EXPECT_EQ(edit("edtNrOfPixels")->text(), QStringLiteral("2048"));   // the window shows the record anew
    ASSERT_EQ(backups().size(), 1u);
    QFile backup(backups()[0].path);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    // The backup file is compared as raw bytes with the record that the import replaced.
    EXPECT_EQ(backup.readAll(), QByteArray(reinterpret_cast<const char *>(before.data()), qsizetype(before.size())));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("written to the device; the record before is kept in ")));
}

TEST_F(EEpromRecordFilesTest, AnImportThatIsNoRecordIsRefusedWithItsReason)
{
    exportRecord();
    QFile file(chosenFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // 70000 does not fit the field's 16 bits. The file stays well-formed JSON, so the refusal
    // comes from the value's range and not from the syntax.
    text.replace("\"Detector.NrOfPixels\": 2048", "\"Detector.NrOfPixels\": 70000");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();

    // No whenShown() is queued: the refusal arrives as a message, before any comparison dialog
    // opens.
    window.btnImport->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], chosenFile + QStringLiteral(" is refused: Detector.NrOfPixels: 70000 is out of range (0 to 65535)"));
    EXPECT_EQ(setParameterCalls(), 0u);
}

TEST_F(EEpromRecordFilesTest, BackupsAreListedNewestFirstAndTheChosenOneRestored)
{
    // The pixel count goes from 2048 to 1000 to 1500. Each save backs up the record it replaces,
    // so the older backup holds 2048 and the newer one 1000, while the device holds 1500.
    const std::vector<uint8_t> original = fake::library().parameters;
    saveWithPixels("1000");
    saveWithPixels("1500");
    // Forgets the two saves, so that the checks below see the restore's write alone.
    fake::library().writtenParameters.clear();
    fake::library().calls.clear();

    QStringList listed[2];
    QStringList comparison;
    bool restoreOffered = false;
    whenShown<BackupListDialog>([&](BackupListDialog &dialog) {
        EXPECT_EQ(dialog.tblBackups->rowCount(), 2);
        listed[0] = rowTexts(dialog.tblBackups, 0);
        listed[1] = rowTexts(dialog.tblBackups, 1);
        // Row 1 is the older backup. Selecting it fills the difference table, which sets the
        // device's 1500 against the backup's 2048.
        dialog.tblBackups->selectRow(1);
        comparison = rowTexts(dialog.tblDifferences, 0);
        restoreOffered = dialog.btnRestore->isEnabled();
        dialog.btnRestore->click();
    });
    window.btnBackups->click();
    EXPECT_EQ(listed[0].value(1), QStringLiteral("1 field differs: Detector.NrOfPixels"));
    EXPECT_EQ(listed[1].value(1), QStringLiteral("1 field differs: Detector.NrOfPixels"));
    EXPECT_EQ(comparison, (QStringList{"Detector.NrOfPixels", "1500", "2048"}));
    EXPECT_TRUE(restoreOffered);
    EXPECT_EQ(written(), original);
    EXPECT_EQ(fake::library().parameters, original);
    // The backup has the same detector as the device, so the restore goes ahead without a
    // question.
    EXPECT_TRUE(questions.isEmpty());
    // The restore is itself undoable.
    EXPECT_EQ(backups().size(), 3u);
}

TEST_F(EEpromRecordFilesTest, AnotherDetectorsBackupIsWrittenOnlyWhenTheOperatorSaysSo)
{
    const std::vector<uint8_t> original = fake::library().parameters;
    saveWithPixels("1000");
    record().Detector.SensorType = 5;   // the device's detector is another now
    fake::library().writtenParameters.clear();
    fake::library().calls.clear();

    // Clicks Restore without selecting a row, so it relies on the list opening with a backup
    // already selected; just one exists at this point.
    const auto restoreNewest = [this] {
        whenShown<BackupListDialog>([](BackupListDialog &dialog) { dialog.btnRestore->click(); });
        window.btnBackups->click();
    };
    answer = false;
    restoreNewest();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QStringLiteral("may be another device's record: its detector is ILX511 (code 10), "
                                                     "the device's TCD1304 (code 5)")))
        << questions[0].toStdString();
    EXPECT_EQ(setParameterCalls(), 0u);

    answer = true;
    restoreNewest();
    EXPECT_EQ(questions.size(), 2);
    // The full old record is written, its detector code 10 included, although the device held code
    // 5.
    EXPECT_EQ(written(), original);
}

TEST_F(EEpromRecordFilesTest, ADamagedBackupIsListedButNotOffered)
{
    saveWithPixels("1000");
    fake::library().writtenParameters.clear();
    fake::library().calls.clear();
    QFile file(backups()[0].path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // ReadWrite opens the file without truncating it, so one byte in the middle changes and the
    // length stays the same; the damage shows in the checksum and not in the size.
    file.seek(300);
    file.write("x");
    file.close();

    QString listed;
    bool restoreOffered = true;
    whenShown<BackupListDialog>([&](BackupListDialog &dialog) {
        listed = rowTexts(dialog.tblBackups, 0).value(1);
        restoreOffered = dialog.btnRestore->isEnabled();
        dialog.btnClose->click();
    });
    window.btnBackups->click();
    EXPECT_TRUE(listed.startsWith(QStringLiteral("refused: "))) << listed.toStdString();
    EXPECT_TRUE(listed.endsWith(QStringLiteral("its checksum does not match: the file was changed or damaged")));
    EXPECT_FALSE(restoreOffered);
    EXPECT_EQ(setParameterCalls(), 0u);
}

} // namespace
