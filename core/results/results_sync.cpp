/*
 * Copies runs from the bench's store to the server's and stops at the first failure, keeping the
 * counts reached. A finished run is stored locally before the server is opened, so an unreachable
 * server leaves it pending, not lost.
 */
#include "results/results_sync.h"

#include "results/results_store.h"

SyncOutcome syncRuns(ResultsStore &bench, ResultsStore &server)
{
    SyncOutcome outcome;
    QStringList ids;
    if (!bench.pendingRuns(ids)) {
        outcome.error = bench.error();
        return outcome;
    }
    outcome.pending = int(ids.size());
    for (const QString &id : ids) {
        const std::optional<TestRun> run = bench.run(id);
        if (!run) {
            outcome.error = bench.error();
            return outcome;
        }
        if (!server.storeRun(*run, true)) {
            outcome.error = server.error();
            return outcome;
        }
        // If this fails the run still counts as pending although the server has it; the next pass
        // sends it again and storeRun leaves the stored copy alone.
        if (!bench.markSent(id)) {
            outcome.error = bench.error();
            return outcome;
        }
        ++outcome.sent;
        --outcome.pending;
    }
    return outcome;
}

StoreOutcome storeAndSend(const TestRun &run, const QString &database)
{
    StoreOutcome outcome;
    ResultsLocation target, bench;
    if (!parseResultsLocation(database.isEmpty() ? benchDatabasePath() : database, target, outcome.error)
        || !parseResultsLocation(benchDatabasePath(), bench, outcome.error))
        return outcome;
    ResultsStore local;
    if (!local.open(target.isServer() ? bench : target) || !local.storeRun(run)) {
        outcome.error = local.error();
        return outcome;
    }
    if (!target.isServer())
        return outcome;
    ResultsStore server;
    if (!server.open(target)) {
        outcome.pending = server.error();
        return outcome;
    }
    const SyncOutcome sent = syncRuns(local, server);
    // A sync that stops early goes into pending, not error: the run itself is stored, so ok()
    // stays true.
    outcome.pending = sent.error;
    return outcome;
}
