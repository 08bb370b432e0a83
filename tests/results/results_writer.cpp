// A bench as a process for the interruption tests.
//   results_writer write FILE BENCH          stores synthetic runs in FILE until killed
//   results_writer bench FILE BENCH N URL    stores N runs, sending after each; then sends what is
//                                            left until the server has everything (or 200 s pass)
#include "results/results_location.h"
#include "results/results_store.h"
#include "results/results_sync.h"

#include "synthetic_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

namespace {

// A server connection of its own for each attempt: one cut leaves nothing broken behind.
SyncOutcome sendPending(ResultsStore &bench, const ResultsLocation &server)
{
    ResultsStore line;
    if (!line.open(server))
        return {0, 1, line.error()};
    return syncRuns(bench, line);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    ResultsLocation file;
    file.path = arguments.at(2);
    const QString bench = arguments.at(3);
    ResultsStore store;
    if (!store.open(file)) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error()));
        return 1;
    }
    if (arguments.at(1) == QLatin1String("write")) {
        for (int index = 0;; ++index) {
            if (!store.storeRun(syntheticRun(bench, index))) {
                std::fprintf(stderr, "%s\n", qPrintable(store.error()));
                return 1;
            }
            std::printf("%d\n", index);
            std::fflush(stdout);
        }
    }
    if (arguments.size() < 6)
        return 2;
    const int runs = arguments.at(4).toInt();
    ResultsLocation server;
    QString error;
    if (!parseResultsLocation(arguments.at(5), server, error))
        return 2;
    for (int index = 0; index < runs; ++index) {
        if (!store.storeRun(syntheticRun(bench, index))) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error()));
            return 1;
        }
        if (index % 10 == 9)
            sendPending(store, server);
    }
    const QDeadlineTimer deadline(200000);
    SyncOutcome outcome = sendPending(store, server);
    while ((!outcome.ok() || outcome.pending > 0) && !deadline.hasExpired()) {
        QThread::msleep(50);
        outcome = sendPending(store, server);
    }
    if (!outcome.ok() || outcome.pending > 0) {
        std::fprintf(stderr, "%s: %d runs not sent: %s\n", qPrintable(bench), outcome.pending, qPrintable(outcome.error));
        return 1;
    }
    return 0;
}
