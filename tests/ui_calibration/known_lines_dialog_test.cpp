// The known-line editor: an edited list saved and used by the calibration window, a row that is
// no wavelength refused with its message, and the built-in list restored.
#include "known_lines_dialog.h"
#include "window_test_support.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Gives each test a store on a file in its own temporary folder and a capture of the messages
// shown. The tests edit the dialog's table, press its save button and load the store again to see
// what was kept. The folder is declared before the store because the store's path is built from
// it.
class KnownLinesDialogTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    KnownLineStore store{folder.filePath(QStringLiteral("known-lines.json"))};
    MessageCapture messages;
};

TEST_F(KnownLinesDialogTest, AnAddedLineIsSavedWithTheOthers)
{
    KnownLinesDialog dialog(store, builtInKnownLines());
    // Rows count from 0, so the count before adding is the index of the added row.
    const int rows = dialog.tblKnownLines->rowCount();
    dialog.btnAddLineClick();
    dialog.tblKnownLines->item(rows, 0)->setText(QStringLiteral("587.5618"));
    dialog.tblKnownLines->item(rows, 1)->setText(QStringLiteral("He"));
    dialog.btnSaveLines->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const KnownLineStore::Loaded loaded = store.load();
    ASSERT_TRUE(loaded.fromFile);
    ASSERT_EQ(loaded.lines.size(), builtInKnownLines().size() + 1);
    // The whole list is searched, so the test does not depend on where the new line is placed.
    EXPECT_TRUE(std::any_of(loaded.lines.begin(), loaded.lines.end(), [](const KnownLine &line) {
        return line.wavelength == 587.5618 && line.source == QLatin1String("He");
    }));
}

TEST_F(KnownLinesDialogTest, RowsThatAreNoListAreRefusedAndNothingIsSaved)
{
    KnownLinesDialog dialog(store, {{404.656, QStringLiteral("Hg")}});
    dialog.btnAddLineClick();
    dialog.tblKnownLines->item(1, 0)->setText(QStringLiteral("4o4"));
    dialog.btnSaveLines->click();
    // The message counts rows from 1: table row 1 is reported as row 2.
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("Row 2: '4o4' is not a wavelength in nm")});

    // Now a valid number, but equal to row 0. The capture still holds the first refusal, hence
    // last() below.
    dialog.tblKnownLines->item(1, 0)->setText(QStringLiteral("404.656"));
    dialog.btnSaveLines->click();
    EXPECT_EQ(messages.texts.last(), QStringLiteral("404.656 nm is listed twice"));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(store.load().fromFile);
}

TEST_F(KnownLinesDialogTest, BuiltInLinesReplaceTheOperatorsList)
{
    ASSERT_EQ(store.save({{404.656, QStringLiteral("Hg")}, {435.833, QStringLiteral("Hg")}}), QString());
    KnownLinesDialog dialog(store, store.load().lines);
    EXPECT_EQ(dialog.tblKnownLines->rowCount(), 2);
    dialog.btnBuiltInLines->click();
    EXPECT_EQ(dialog.tblKnownLines->rowCount(), int(builtInKnownLines().size()));
    dialog.btnSaveLines->click();
    // A file was saved at the start of this test, yet after saving the built-in list the store
    // reports none, and load() still delivers as many lines as are built in.
    EXPECT_FALSE(store.load().fromFile);
    EXPECT_EQ(store.load().lines.size(), builtInKnownLines().size());
}

}  // namespace
