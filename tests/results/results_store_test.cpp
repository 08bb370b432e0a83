// The results store against both databases: runs whole or refused, read back as stored, listed by
// filters, the schema's version, the figures for statistics, and the sync to a server.
#include "results/results_store.h"
#include "results/results_schema.h"
#include "results/results_sync.h"

#include "synthetic_run.h"
#include "test_databases.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Each test here runs once on SQLite and once on PostgreSQL, with an empty database of its own and
// a store already open on it. The tests store runs from syntheticRun, whose values follow from an
// index, so expected lists and statistics can be worked out by hand. They then read back through
// the store's own calls: whole runs, filtered lists, figure samples and sums. The last test adds a
// second, SQLite store as the bench and lets syncRuns carry its runs to the store under test.
class ResultsStoreTest : public ::testing::TestWithParam<TestDriver> {
protected:
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running, so the body never sees a
        // store that was not opened.
        if (GetParam() == TestDriver::Postgresql)
            MX_SKIP_WITHOUT_SERVER();
        ASSERT_TRUE(database.make(GetParam()));
        ASSERT_TRUE(store.open(database.location)) << store.error().toStdString();
    }

    // Counts through the store's interface rather than by SQL. "runs" gives the number of listed
    // runs; any other name gives the number of figures, found by reading every listed run back
    // whole.
    int count(const QString &table)
    {
        std::vector<RunSummary> runs;
        if (table == QLatin1String("runs")) {
            EXPECT_TRUE(store.listRuns({}, runs));
            return int(runs.size());
        }
        int figures = 0;
        EXPECT_TRUE(store.listRuns({}, runs));
        for (const RunSummary &summary : runs) {
            const std::optional<TestRun> run = store.run(summary.id);
            for (const StoredCheck &check : run->checks)
                figures += int(check.figures.size());
        }
        return figures;
    }

    // The database is declared before the store because members are destroyed in reverse order:
    // the store goes first, and only then is its database dropped or its folder removed.
    TestDatabase database;
    ResultsStore store;
};

TEST_P(ResultsStoreTest, RunIsReadBackAsStored)
{
    TestRun run = syntheticRun(QStringLiteral("bench-1"), 3);
    // What could not be measured, a figure shown but not judged, and the details of a record write.
    run.kind = QStringLiteral("record-write");
    run.checks[1].figures[2].value.reset();
    run.checks[1].figures[3].limit.reset();
    run.checks[1].figures[3].bound.clear();
    // Both kinds of quote would break a statement that was pasted together from text instead of
    // bound values.
    run.checks[2].note = QStringLiteral("hot pixels at 12, 13; quotes ' and \" kept");
    run.details = QJsonObject{{QStringLiteral("changed"), QJsonArray{QStringLiteral("Detector.Gain")}},
                              {QStringLiteral("backup"), QStringLiteral("/tmp/backup.bin")}};
    run.startTime = QStringLiteral("2026-12-01T09:00:00+01:00");   // kept in UTC
    ASSERT_TRUE(store.storeRun(run)) << store.error().toStdString();

    const std::optional<TestRun> back = store.run(run.id);
    ASSERT_TRUE(back) << store.error().toStdString();
    // The expected run is brought to the stored form before comparing: 09:00 at +01:00 is 08:00 in
    // UTC, written with milliseconds and a Z.
    run.startTime = QStringLiteral("2026-12-01T08:00:00.000Z");
    run.endTime = utcTime(run.endTime);
    // Comparing the JSON of both runs covers the fields, checks, figures and files in one step,
    // and the message prints the run that came back.
    EXPECT_EQ(testRunJson(*back), testRunJson(run)) << QJsonDocument(testRunJson(*back)).toJson().toStdString();
}

TEST_P(ResultsStoreTest, StoringARunAgainKeepsOne)
{
    const TestRun run = syntheticRun(QStringLiteral("bench-1"), 1);
    ASSERT_TRUE(store.storeRun(run));
    // The same object is stored twice, so the id is the same. The second call must succeed and yet
    // add nothing.
    ASSERT_TRUE(store.storeRun(run));
    EXPECT_EQ(count(QStringLiteral("runs")), 1);
    // 3 checks of 4 figures make 12; figures added a second time would make 24.
    EXPECT_EQ(count(QStringLiteral("figures")), SyntheticChecks * SyntheticFiguresPerCheck);
}

TEST_P(ResultsStoreTest, IncompleteRunIsRefusedAndNothingStored)
{
    struct Case {
        const char *what;
        // Each function damages one field of an otherwise whole run, so a refusal can only come
        // from that field.
        void (*spoil)(TestRun &);
    } cases[] = {
        {"id not a UUID", [](TestRun &run) { run.id = QStringLiteral("1'; DROP TABLE runs; --"); }},
        {"unknown kind", [](TestRun &run) { run.kind = QStringLiteral("soak"); }},
        {"no verdict", [](TestRun &run) { run.verdict.clear(); }},
        {"no serial number", [](TestRun &run) { run.serialNumber.clear(); }},
        {"start time not a time", [](TestRun &run) { run.startTime = QStringLiteral("yesterday"); }},
    };
    for (const Case &c : cases) {
        TestRun run = syntheticRun(QStringLiteral("bench-1"), 1);
        c.spoil(run);
        EXPECT_FALSE(store.storeRun(run)) << c.what;
        EXPECT_FALSE(store.error().isEmpty()) << c.what;
    }
    // Besides showing that no refused run left a row, this listing needs the runs table to have
    // survived the SQL in the first case's id.
    EXPECT_EQ(count(QStringLiteral("runs")), 0);
}

TEST_P(ResultsStoreTest, ListFiltersNewestFirst)
{
    for (int i = 0; i < 6; ++i) {
        TestRun run = syntheticRun(i < 4 ? QStringLiteral("bench-a") : QStringLiteral("bench-b"), i);
        // Odd runs are S1 and even ones S2. With the bench split at run 4, S2 on bench-a means
        // runs 0 and 2, and asking for "pass" as well leaves run 0.
        run.serialNumber = i % 2 ? QStringLiteral("S1") : QStringLiteral("S2");
        run.kind = i == 5 ? QStringLiteral("calibration") : QStringLiteral("acceptance");
        // The verdict is set by hand because syntheticRun would make run 5 a fail: its first
        // figure is 1.25 against a limit of 1.0.
        run.verdict = i == 2 ? QStringLiteral("fail") : QStringLiteral("pass");
        ASSERT_TRUE(store.storeRun(run));
    }
    // Runs start 10 minutes apart from 08:00 on the 1st of December.
    struct Case {
        // The braces below fill serial number, bench, kind, verdict, since and until, in that
        // order; an empty field does not filter. Both time limits include the moment they name. A
        // bare date as until covers that whole day, while as since it starts at the day's
        // beginning.
        RunFilter filter;
        // The minute is enough to tell the runs apart, since run i starts at 08:00 plus i times 10
        // minutes and the last one at 08:50.
        std::vector<int> minutes;   // of each run found, newest first
    } cases[] = {
        {{}, {50, 40, 30, 20, 10, 0}},
        {{QStringLiteral("S1"), {}, {}, {}, {}, {}}, {50, 30, 10}},
        {{{}, QStringLiteral("bench-b"), {}, {}, {}, {}}, {50, 40}},
        {{{}, {}, QStringLiteral("calibration"), {}, {}, {}}, {50}},
        {{{}, {}, {}, QStringLiteral("fail"), {}, {}}, {20}},
        {{{}, {}, {}, {}, QStringLiteral("2026-12-01T08:30:00Z"), {}}, {50, 40, 30}},
        {{{}, {}, {}, {}, QStringLiteral("2026-12-02"), {}}, {}},
        {{QStringLiteral("S2"), QStringLiteral("bench-a"), {}, QStringLiteral("pass"), {}, {}}, {0}},
        {{{}, {}, {}, {}, {}, QStringLiteral("2026-12-01T08:20:00Z")}, {20, 10, 0}},
        {{{}, {}, {}, {}, QStringLiteral("2026-12-01T08:10:00Z"), QStringLiteral("2026-12-01")}, {50, 40, 30, 20, 10}},
        {{{}, {}, {}, {}, {}, QStringLiteral("2026-11-30")}, {}},
        {{QStringLiteral("' OR '1'='1"), {}, {}, {}, {}, {}}, {}},
    };
    for (const Case &c : cases) {
        std::vector<RunSummary> runs;
        ASSERT_TRUE(store.listRuns(c.filter, runs)) << store.error().toStdString();
        std::vector<int> minutes;
        for (const RunSummary &run : runs)
            minutes.push_back(QDateTime::fromString(run.startTime, Qt::ISODateWithMs).time().minute());
        EXPECT_EQ(minutes, c.minutes) << c.filter.serialNumber.toStdString() << c.filter.bench.toStdString()
                                      << c.filter.kind.toStdString() << c.filter.verdict.toStdString() << c.filter.since.toStdString() << c.filter.until.toStdString();
    }
}

TEST_P(ResultsStoreTest, NewerSchemaIsRefusedNamingBothVersions)
{
    EXPECT_EQ(store.schemaVersion(), ResultsSchemaVersion);
    // The row goes in over a separate connection, because the store has no call that would write a
    // foreign version.
    ASSERT_TRUE(TestDatabase::execute(database.location, QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")));
    ResultsStore again;
    EXPECT_FALSE(again.open(database.location));
    EXPECT_TRUE(again.error().contains(QStringLiteral("version 99"))) << again.error().toStdString();
    EXPECT_TRUE(again.error().contains(QStringLiteral("version %1").arg(ResultsSchemaVersion))) << again.error().toStdString();
}

TEST_P(ResultsStoreTest, ReopeningKeepsTheRuns)
{
    ASSERT_TRUE(store.storeRun(syntheticRun(QStringLiteral("bench-1"), 1)));
    ResultsStore again;
    // The first store is still open here, so opening a database that already has its tables must
    // neither fail nor clear them.
    ASSERT_TRUE(again.open(database.location)) << again.error().toStdString();
    std::vector<RunSummary> runs;
    ASSERT_TRUE(again.listRuns({}, runs));
    EXPECT_EQ(runs.size(), 1u);
}

TEST_P(ResultsStoreTest, FigureSamplesByGroupOldestFirst)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(store.storeRun(syntheticRun(i % 2 ? QStringLiteral("bench-b") : QStringLiteral("bench-a"), i)));
    struct Case {
        FigureGrouping grouping;
        // The groups are expected in time order, not gathered by name, which is why the two
        // benches alternate. Without grouping each sample carries an empty name.
        QStringList groups;
    } cases[] = {
        {FigureGrouping::None, {"", "", "", ""}},
        {FigureGrouping::Bench, {"bench-a", "bench-b", "bench-a", "bench-b"}},
        {FigureGrouping::Detector, {"S11639", "TCD1304", "S11639", "TCD1304"}},
        {FigureGrouping::Day, {"2026-12-01", "2026-12-01", "2026-12-01", "2026-12-01"}},
    };
    for (const Case &c : cases) {
        QStringList groups;
        std::vector<double> values;
        ASSERT_TRUE(store.figureSamples(QStringLiteral("check1"), QStringLiteral("figure2"), c.grouping, {}, [&](const FigureSample &sample) {
            groups.append(sample.group);
            values.push_back(*sample.value);
            // The limit of figure2 in check1 is 10 * 1 + 2 + 1 = 13, the same for every index.
            EXPECT_EQ(*sample.limit, 13.0);
            EXPECT_EQ(sample.bound, QStringLiteral("at most"));
        }));
        EXPECT_EQ(groups, c.groups);
        // Index i gives 12 + i * 0.25, so rising values also prove the oldest-first order.
        EXPECT_EQ(values, (std::vector<double>{12.0, 12.25, 12.5, 12.75}));
    }
}

TEST_P(ResultsStoreTest, FigureSumsGiveEachGroupsStatistics)
{
    // figure2 of check1: 12 + (i % 7) * 0.25 against at most 13, so runs 5 and 6 fail it (and fail).
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(store.storeRun(syntheticRun(i < 4 ? QStringLiteral("bench-a") : QStringLiteral("bench-b"), i)));
    std::vector<FigureSums> groups;
    ASSERT_TRUE(store.figureSums(QStringLiteral("check1"), QStringLiteral("figure2"), FigureGrouping::Bench, {}, groups))
        << store.error().toStdString();
    ASSERT_EQ(groups.size(), 2u);
    const FigureStatistics a = statisticsOf(groups[0]), b = statisticsOf(groups[1]);
    EXPECT_EQ(a.group, QStringLiteral("bench-a"));
    EXPECT_EQ(a.count, 4);
    EXPECT_DOUBLE_EQ(a.mean, 12.375);
    EXPECT_DOUBLE_EQ(a.minimum, 12.0);
    EXPECT_DOUBLE_EQ(a.maximum, 12.75);
    // The values 12, 12.25, 12.5 and 12.75 lie 0.375 and 0.125 either side of the mean. Their
    // squares add up to 0.3125, divided by n - 1 = 3 as for a sample.
    EXPECT_NEAR(a.standardDeviation, std::sqrt(0.3125 / 3), 1e-12);
    ASSERT_TRUE(a.cpk);
    // With an "at most" bound only the upper side counts: the distance from mean to limit, 0.625,
    // over three standard deviations, about 0.65.
    EXPECT_NEAR(*a.cpk, (13 - 12.375) / (3 * a.standardDeviation), 1e-9);
    EXPECT_DOUBLE_EQ(a.yield, 1.0);
    EXPECT_EQ(b.count, 3);
    // bench-b has runs 4, 5 and 6 with 13.0, 13.25 and 13.5. A value equal to the limit passes, so
    // one in three does.
    EXPECT_DOUBLE_EQ(b.yield, 1.0 / 3);

    // The filters apply to the figures as to the runs; nothing found, no group.
    ASSERT_TRUE(store.figureSums(QStringLiteral("check1"), QStringLiteral("figure2"), FigureGrouping::None,
                                 {{}, {}, {}, QStringLiteral("fail"), {}, {}}, groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].count, 2);
    // The vector still holds the group from the call before, so finding it empty shows that
    // figureSums clears what it is given.
    ASSERT_TRUE(store.figureSums(QStringLiteral("check1"), QStringLiteral("no such figure"), FigureGrouping::None, {}, groups));
    EXPECT_TRUE(groups.empty());
}

TEST_P(ResultsStoreTest, SyncSendsEachRunOnceHoweverOftenRepeated)
{
    // The bench is always SQLite; the parameter chooses the server.
    TestDatabase benchDatabase;
    ASSERT_TRUE(benchDatabase.make(TestDriver::Sqlite));
    ResultsStore bench;
    ASSERT_TRUE(bench.open(benchDatabase.location));
    std::vector<TestRun> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(syntheticRun(QStringLiteral("bench-1"), i));
        ASSERT_TRUE(bench.storeRun(runs.back()));
    }
    // The server took this one but the bench never heard back: it is sent again, and kept once.
    ASSERT_TRUE(store.storeRun(runs[2], true));

    const SyncOutcome first = syncRuns(bench, store);
    EXPECT_TRUE(first.ok()) << first.error.toStdString();
    // The run the server already had counts as sent too, because the bench needs its acceptance to
    // stop sending it.
    EXPECT_EQ(first.sent, 5);
    EXPECT_EQ(first.pending, 0);
    const SyncOutcome second = syncRuns(bench, store);
    // The first sync left a mark in the bench's database for each accepted run, so nothing is
    // pending now.
    EXPECT_EQ(second.sent, 0);
    EXPECT_EQ(count(QStringLiteral("runs")), 5);
    EXPECT_EQ(count(QStringLiteral("figures")), 5 * SyntheticChecks * SyntheticFiguresPerCheck);
    // No times need converting here: syntheticRun already writes them in UTC with milliseconds.
    for (const TestRun &run : runs)
        EXPECT_EQ(testRunJson(*store.run(run.id)), testRunJson(run));
}

INSTANTIATE_TEST_SUITE_P(BothDatabases, ResultsStoreTest, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgresql), driverName);

}  // namespace
