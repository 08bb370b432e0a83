// What `results stats --check ID --figure NAME --by bench` does, over 100,000 figures: the query
// and the statistics of every group. 10,000 runs of three benches, ten figures of the one name
// each, stored through the store as the programs store them. The target is 0.5 s on either
// database.
#include "results/figure_statistics.h"
#include "results/results_location.h"
#include "results/results_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

constexpr int Runs = 10000;
constexpr int FiguresPerRun = 10;

// A check id of this run's own, so that a shared server's other runs stay out of the figures.
const QString CheckId = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128);

bool fill(ResultsStore &store)
{
    for (int index = 0; index < Runs; ++index) {
        TestRun run;
        run.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        run.kind = QStringLiteral("acceptance");
        run.serialNumber = QStringLiteral("S%1").arg(index);
        run.bench = QStringLiteral("bench-%1").arg(index % 3);
        run.operatorName = QStringLiteral("operator");
        run.startTime = QStringLiteral("2026-12-01T08:00:00Z");
        run.endTime = run.startTime;
        run.verdict = QStringLiteral("pass");
        StoredCheck check{CheckId, QStringLiteral("pass"), QString(), {}};
        for (int f = 0; f < FiguresPerRun; ++f)
            check.figures.push_back({QStringLiteral("noise"), 1.0 + (index * 7 + f) % 100 * 0.01, QStringLiteral("counts"),
                                     QStringLiteral("at most"), 3.0, QStringLiteral("pass")});
        run.checks.push_back(check);
        if (!store.storeRun(run)) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return false;
        }
    }
    return true;
}

void statistics(benchmark::State &state, const ResultsLocation &location)
{
    // Google Benchmark calls this more than once; the runs are stored the first time.
    static std::map<QString, bool> filled;
    ResultsStore store;
    const bool ready = store.open(location) && (filled[location.displayName()] || fill(store));
    filled[location.displayName()] = ready;
    if (!ready) {
        state.SkipWithError(qPrintable(store.error()));
        return;
    }
    for (auto _ : state) {
        std::vector<FigureSums> groups;
        const bool ok = store.figureSums(CheckId, QStringLiteral("noise"), FigureGrouping::Bench, {}, groups);
        int count = 0;
        for (const FigureSums &sums : groups)
            count += statisticsOf(sums).count;
        if (!ok || count != Runs * FiguresPerRun) {
            state.SkipWithError("the figures were not all found");
            return;
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["figures"] = Runs * FiguresPerRun;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    ResultsLocation sqlite;
    sqlite.path = folder.filePath(QStringLiteral("results.sqlite"));
    benchmark::RegisterBenchmark("ResultsStats/Sqlite", statistics, sqlite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    ResultsLocation server;
    QString error;
    if (parseResultsLocation(qEnvironmentVariable("MX7730_TEST_POSTGRESQL_URL"), server, error) && server.isServer())
        benchmark::RegisterBenchmark("ResultsStats/Postgresql", statistics, server)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    else
        std::fprintf(stderr, "No PostgreSQL server: MX7730_TEST_POSTGRESQL_URL is not set; SQLite alone\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
