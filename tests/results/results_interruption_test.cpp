// The store cut short: a process killed while it writes, and benches sending to a server whose
// connections are cut at random moments. Nothing is half-written, lost or sent twice.
#include "results/results_store.h"

#include "synthetic_run.h"
#include "test_databases.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

namespace {

// Every run in the database has all its checks, figures and files, and none of those is without its run.
void expectWholeRuns(const ResultsLocation &location, int expectedRuns = -1)
{
    const auto count = [&](const char *statement) { return TestDatabase::scalar(location, QLatin1String(statement)).toLongLong(); };
    const qint64 runs = count("SELECT COUNT(*) FROM runs");
    if (expectedRuns >= 0) {
        EXPECT_EQ(runs, expectedRuns);
    }
    EXPECT_EQ(count("SELECT COUNT(DISTINCT id) FROM runs"), runs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), runs * SyntheticChecks);
    EXPECT_EQ(count("SELECT COUNT(*) FROM figures"), runs * SyntheticChecks * SyntheticFiguresPerCheck);
    EXPECT_EQ(count("SELECT COUNT(*) FROM files"), runs * 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM figures f LEFT JOIN runs r ON r.id = f.run_id WHERE r.id IS NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks c LEFT JOIN runs r ON r.id = c.run_id WHERE r.id IS NULL"), 0);
}

TEST(ResultsInterruptionTest, KilledWhileWritingLeavesEveryRunWholeOrAbsent)
{
    TestDatabase database;
    ASSERT_TRUE(database.make(TestDriver::Sqlite));
    for (int attempt = 0; attempt < 30; ++attempt) {
        QProcess writer;
        writer.start(QStringLiteral(MX_RESULTS_WRITER), {QStringLiteral("write"), database.location.path, QStringLiteral("bench-1")});
        ASSERT_TRUE(writer.waitForStarted());
        // Killed once it is writing, at a moment of chance within a run or between two.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.readAllStandardError().toStdString();
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 30000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();
    }
    EXPECT_EQ(TestDatabase::scalar(database.location, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_GT(TestDatabase::scalar(database.location, QStringLiteral("SELECT COUNT(*) FROM runs")).toLongLong(), 30);
    expectWholeRuns(database.location);
}

TEST(ResultsInterruptionTest, ThreeBenchesSendEveryRunOnceWhileConnectionsAreCut)
{
    MX_SKIP_WITHOUT_SERVER();
    TestDatabase server;
    ASSERT_TRUE(server.make(TestDriver::Postgresql));
    {
        // The schema made before the benches start, so that the cuts fall on their runs.
        ResultsStore store;
        ASSERT_TRUE(store.open(server.location)) << store.error().toStdString();
    }
    constexpr int Benches = 3, Runs = 500;
    const QString url = QStringLiteral("postgresql://%1@%2:%3/%4")
                            .arg(server.location.user, server.location.host)
                            .arg(server.location.port)
                            .arg(server.location.databaseName);
    std::vector<std::unique_ptr<QProcess>> benches;
    std::vector<std::unique_ptr<TestDatabase>> files;
    for (int b = 0; b < Benches; ++b) {
        files.push_back(std::make_unique<TestDatabase>());
        ASSERT_TRUE(files.back()->make(TestDriver::Sqlite));
        benches.push_back(std::make_unique<QProcess>());
        benches.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The driver's own warnings on every cut connection would bury a bench's one message.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.warning=false"));
        benches.back()->setProcessEnvironment(environment);
        benches.back()->start(QStringLiteral(MX_RESULTS_WRITER), {QStringLiteral("bench"), files.back()->location.path,
                                                                   QStringLiteral("bench-%1").arg(b + 1), QString::number(Runs), url});
        ASSERT_TRUE(benches.back()->waitForStarted());
    }
    // Every connection to the benches' database cut at random moments, a few tenths of a second
    // apart, while they store and send; then left alone until they are done. Cuts without end
    // would starve a loaded machine, where one connection's sign-in alone takes that long.
    const auto running = [&] {
        for (const auto &bench : benches)
            if (bench->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    constexpr int MaxCuts = 150;
    int cuts = 0;
    while (running() && cuts < MaxCuts) {
        for (const auto &bench : benches)
            bench->waitForFinished(QRandomGenerator::global()->bounded(30, 400) / Benches);
        ResultsLocation administration = server.location;
        TestDatabase::scalar(administration, QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                                            "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        ++cuts;
    }
    for (const auto &bench : benches)
        bench->waitForFinished(240000);
    for (const auto &bench : benches)
        EXPECT_EQ(bench->exitCode(), 0);
    EXPECT_GT(cuts, 10);
    expectWholeRuns(server.location, Benches * Runs);
    for (int b = 0; b < Benches; ++b)
        EXPECT_EQ(TestDatabase::scalar(server.location, QStringLiteral("SELECT COUNT(*) FROM runs WHERE bench = 'bench-%1'").arg(b + 1)).toInt(), Runs);
}

}  // namespace
