// The results database, SQLite or PostgreSQL through the same statements, every value bound:
// runs stored whole in one transaction, read back, listed by filters, and the figures of one
// check for statistics.
#pragma once

#include "results/figure_statistics.h"
#include "results/results_location.h"
#include "results/test_run.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct RunFilter {
    QString serialNumber, bench, kind, verdict;
    QString since;                 // a date or time, ISO 8601; runs that started then or later
    QString until;                 // a date (through its end) or time, ISO 8601; runs that started then or earlier
};

struct RunSummary {
    QString id, kind, serialNumber, bench, operatorName, startTime, endTime, verdict, programVersion;
};

// One figure of one run, for statistics: its run's group, the value, the limit and the verdict.
struct FigureSample {
    QString group;
    QString startTime;             // of its run
    std::optional<double> value;
    std::optional<double> limit;
    QString bound;
    bool pass = false;
};

enum class FigureGrouping { None, Bench, Detector, Day };

class ResultsStore {
public:
    ResultsStore();
    ~ResultsStore();
    ResultsStore(const ResultsStore &) = delete;
    ResultsStore &operator=(const ResultsStore &) = delete;

    // Opens (a SQLite file is made, with its folder) and brings the schema up to date. False with
    // error() set when it cannot be reached, is not a results database, or is of a newer version.
    bool open(const ResultsLocation &location);
    const ResultsLocation &location() const { return m_location; }
    QString error() const { return m_error; }
    int schemaVersion() const { return m_schemaVersion; }

    // The run with its checks, figures and files in one transaction. A run whose id is stored
    // already is left as it is (true): storing again never duplicates.
    bool storeRun(const TestRun &run, bool sent = false);
    std::optional<TestRun> run(const QString &id);
    // Newest first. False on a failed query.
    bool listRuns(const RunFilter &filter, std::vector<RunSummary> &runs);
    // Every figure `name` of check `checkId` in the runs the filter passes, oldest first.
    bool figureSamples(const QString &checkId, const QString &name, FigureGrouping grouping, const RunFilter &filter,
                       const std::function<void(const FigureSample &)> &take);

    // The sums of that figure per group, summed by the database (for `results stats`). A group's
    // limit is the strictest any of its figures had.
    bool figureSums(const QString &checkId, const QString &name, FigureGrouping grouping, const RunFilter &filter,
                    std::vector<FigureSums> &groups);

    // The bench's runs the server does not have yet, oldest first, and marking one as sent.
    bool pendingRuns(QStringList &ids);
    bool markSent(const QString &id);

private:
    bool fail(const QString &what, const QString &detail);
    bool migrate();
    bool begin();
    bool commit();
    void rollback();

    QString m_connectionName;
    ResultsLocation m_location;
    QString m_error;
    int m_schemaVersion = 0;
    bool m_open = false;
};
