// The results window through its controls over a SQLite file of made-up runs from two benches:
// the runs listed and filtered, a run's figures, a figure's trend with its limit and a colour per
// bench; and its button in the main window's tools.
#include "desktop_open.h"
#include "fake_mx7730.h"
#include "main_window.h"
#include "qstring_printer.h"
#include "results_window.h"
#include "synthetic_run.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stores six synthetic runs in a fresh SQLite file and points the window at it; each test then
// clicks Refresh before it reads the list. The folder is declared first, so it is destroyed last,
// after the window that reads from it.
class ResultsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        location.path = folder.filePath(QStringLiteral("results.sqlite"));
        ResultsStore store;
        ASSERT_TRUE(store.open(location)) << store.error().toStdString();
        // Even runs go to bench-a and odd ones to bench-b, while runs 0 to 3 carry S1 and runs 4
        // and 5 carry S2. The row counts expected in the tests follow from this: S1 on bench-a,
        // for example, leaves runs 0 and 2.
        for (int i = 0; i < 6; ++i) {
            TestRun run = syntheticRun(i % 2 ? QStringLiteral("bench-b") : QStringLiteral("bench-a"), i);
            run.serialNumber = i < 4 ? QStringLiteral("S1") : QStringLiteral("S2");
            ASSERT_TRUE(store.storeRun(run));
        }
        window.setDatabase(location.path);
    }

    // Finds a control by object name and type together, so the tests depend on the names set in
    // the window and not on its members.
    template <class T>
    T *control(const char *name) { return window.findChild<T *>(QLatin1String(name)); }

    QTemporaryDir folder;
    ResultsLocation location;
    ResultsWindow window;
};

TEST_F(ResultsWindowTest, RunsAreListedAndFiltered)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("frmResults"));
    auto *runs = control<QTableWidget>("twResultsRuns");
    control<QPushButton>("btnResultsRefresh")->click();
    // A fatal check, because item() gives null for a row that isn't there and the next lines
    // dereference it.
    ASSERT_EQ(runs->rowCount(), 6);
    // Newest first.
    EXPECT_EQ(runs->item(0, 1)->text(), QStringLiteral("S2"));
    EXPECT_EQ(runs->item(5, 1)->text(), QStringLiteral("S1"));

    // An empty text or a combo box row of 0 leaves that filter off. The two cases with a bare date
    // show that an until date takes in its whole day, and the one with a quote in the serial shows
    // that the text is matched as it stands and not run as SQL.
    struct Case {
        const char *serial, *bench;
        int kind, verdict;   // combo box rows: 0 is all
        const char *since, *until;
        int rows;
    } cases[] = {
        {"S1", "", 0, 0, "", "", 4},
        {"", "bench-b", 0, 0, "", "", 3},
        {"S1", "bench-a", 0, 0, "", "", 2},
        {"", "", 2, 0, "", "", 0},            // calibration
        {"", "", 0, 2, "", "", 1},            // fail: run 5 alone (5 and 6 of every 7)
        {"", "", 0, 0, "2026-12-02", "", 0},
        {"", "", 0, 0, "", "2026-12-01", 6},
        {"", "", 0, 0, "2026-12-01T08:10:00Z", "2026-12-01T08:30:00Z", 3},
        {"' OR 1=1 --", "", 0, 0, "", "", 0},
    };
    // Each case sets all six filters, so nothing carries over from the case before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial + std::string("|") + c.bench);
        control<QLineEdit>("edtResultsSerial")->setText(QLatin1String(c.serial));
        control<QLineEdit>("edtResultsBench")->setText(QLatin1String(c.bench));
        control<QComboBox>("cbResultsKind")->setCurrentIndex(c.kind);
        control<QComboBox>("cbResultsVerdict")->setCurrentIndex(c.verdict);
        control<QLineEdit>("edtResultsSince")->setText(QLatin1String(c.since));
        control<QLineEdit>("edtResultsUntil")->setText(QLatin1String(c.until));
        control<QPushButton>("btnResultsRefresh")->click();
        EXPECT_EQ(runs->rowCount(), c.rows);
        EXPECT_EQ(control<QLabel>("lblResultsState")->text(), QStringLiteral("%1 runs").arg(c.rows));
    }
}

TEST_F(ResultsWindowTest, ARunsFiguresAndAFiguresTrendPerBench)
{
    control<QPushButton>("btnResultsRefresh")->click();
    auto *runs = control<QTableWidget>("twResultsRuns");
    auto *figures = control<QTableWidget>("twResultsFigures");
    // The list runs newest first, so the last of the six rows is run 0. Selecting it fills the
    // figures table.
    runs->selectRow(5);   // the oldest: run 0
    ASSERT_EQ(figures->rowCount(), SyntheticChecks * SyntheticFiguresPerCheck);
    // check1's figure2: 12 against at most 13.
    const int row = SyntheticFiguresPerCheck + 2;
    EXPECT_EQ(figures->item(row, 0)->text(), QStringLiteral("check1"));
    EXPECT_EQ(figures->item(row, 1)->text(), QStringLiteral("figure2"));
    EXPECT_EQ(figures->item(row, 2)->text(), QStringLiteral("12"));
    EXPECT_EQ(figures->item(row, 4)->text(), QStringLiteral("at most 13"));
    EXPECT_EQ(figures->item(row, 5)->text(), QStringLiteral("pass"));

    // Selecting a figure draws it over the runs of both benches, hence six samples although only
    // one run is selected.
    figures->selectRow(row);
    auto *trend = window.findChild<TrendPlot *>(QStringLiteral("plotResultsTrend"));
    ASSERT_EQ(trend->samples().size(), 6u);
    EXPECT_EQ(trend->benches(), (QStringList{QStringLiteral("bench-a"), QStringLiteral("bench-b")}));
    EXPECT_NE(trend->colourOf(QStringLiteral("bench-a")), trend->colourOf(QStringLiteral("bench-b")));
    // The values climb from 12.0 for run 0 to 13.25 for run 5. Run 4 sits exactly on the limit of
    // 13, which "at most" allows, so run 5 alone is above it.
    for (size_t i = 0; i < trend->samples().size(); ++i) {
        EXPECT_DOUBLE_EQ(*trend->samples()[i].value, 12.0 + 0.25 * double(i));   // oldest first
        EXPECT_DOUBLE_EQ(*trend->samples()[i].limit, 13.0);
    }
    // Drawn without fault at its size.
    window.resize(800, 700);
    EXPECT_FALSE(trend->grab().isNull());
}

// The report button depends on the file still matching the digest stored with the run, not just on
// a file being at that path.
TEST_F(ResultsWindowTest, ARunsReportOpensWhileItIsTheFileTheRunWrote)
{
    // Run 6 wrote a PDF that is still here; run 7's PDF was replaced since.
    const QString kept = folder.filePath(QStringLiteral("kept.pdf"));
    const QString replaced = folder.filePath(QStringLiteral("replaced.pdf"));
    for (const QString &path : {kept, replaced}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 " + path.toUtf8());
    }
    {
        ResultsStore store;
        ASSERT_TRUE(store.open(location));
        TestRun run = syntheticRun(QStringLiteral("bench-a"), 6);
        // The digest is taken from the file as it now stands, so path and content both match.
        run.files = {{kept, fileSha256(kept)}};
        ASSERT_TRUE(store.storeRun(run));
        run = syntheticRun(QStringLiteral("bench-a"), 7);
        // This digest isn't computed from the file, which therefore counts as replaced although it
        // exists.
        run.files = {{replaced, QString(64, QLatin1Char('0'))}};
        ASSERT_TRUE(store.storeRun(run));
    }
    QStringList opened;
    // The substitute notes the path instead of starting a viewer, and the former opener is kept to
    // be put back at the end.
    const DesktopOpener previous = setDesktopOpener([&](const QString &path) { opened << path; return true; });
    control<QPushButton>("btnResultsRefresh")->click();
    auto *runs = control<QTableWidget>("twResultsRuns");
    auto *open = control<QPushButton>("btnResultsOpenReport");
    // Refreshing selects no run, so there is no report to open yet.
    EXPECT_FALSE(open->isEnabled());
    runs->selectRow(0);   // run 7
    EXPECT_FALSE(open->isEnabled());
    runs->selectRow(1);   // run 6
    ASSERT_TRUE(open->isEnabled());
    open->click();
    // Exactly one path, so the click opened the report once and selecting rows opened nothing.
    EXPECT_EQ(opened, QStringList{kept});
    runs->selectRow(2);   // a made-up run with no file at hand
    EXPECT_FALSE(open->isEnabled());
    setDesktopOpener(previous);
}

// An address with a password in it is refused: the list stays empty, and the message points to the
// environment variable without repeating the password.
TEST_F(ResultsWindowTest, ADatabaseThatCannotBeReadSaysSo)
{
    window.setDatabase(QStringLiteral("postgresql://line:secret@db/results"));
    control<QPushButton>("btnResultsRefresh")->click();
    EXPECT_EQ(control<QTableWidget>("twResultsRuns")->rowCount(), 0);
    EXPECT_TRUE(control<QLabel>("lblResultsState")->text().contains(QStringLiteral("PGPASSWORD")));
    EXPECT_FALSE(control<QLabel>("lblResultsState")->text().contains(QStringLiteral("secret")));
}

// Needs no results file, so it does without the fixture. The button is looked up inside the tools
// group, so it fails if the button sits elsewhere in the main window.
TEST(ResultsWindowButtonTest, MainWindowsToolsOpenTheResults)
{
    fake::reset();
    MainWindow form;
    auto *tools = form.findChild<QGroupBox *>(QStringLiteral("gbTools"));
    ASSERT_NE(tools, nullptr);
    auto *button = tools->findChild<QPushButton *>(QStringLiteral("btnResults"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Results..."));
    EXPECT_TRUE(button->isEnabled());   // no device needed
    button->click();
    // The results window is searched for among the main window's children, under the object name
    // checked in the first test.
    auto *results = form.findChild<ResultsWindow *>(QStringLiteral("frmResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->windowTitle(), QStringLiteral("Results"));
    results->close();
}

}  // namespace
