#include "results/results_schema.h"

const std::vector<SchemaMigration> &schemaMigrations()
{
    // Types that both databases take as they are: TEXT, INTEGER, DOUBLE PRECISION. "limit" is a
    // keyword in both, so the figure's limit is limit_value. `sent` is the bench's own: whether
    // the line's server has the run.
    static const std::vector<SchemaMigration> migrations{
        {1,
         {QStringLiteral("CREATE TABLE runs (id TEXT PRIMARY KEY, kind TEXT NOT NULL, serial_number TEXT NOT NULL, "
                         "detector TEXT NOT NULL, pixels INTEGER NOT NULL, fpga_version TEXT NOT NULL, "
                         "firmware_version TEXT NOT NULL, library_version TEXT NOT NULL, program_version TEXT NOT NULL, "
                         "bench TEXT NOT NULL, operator_name TEXT NOT NULL, limits_name TEXT NOT NULL, "
                         "limits_sha256 TEXT NOT NULL, start_time TEXT NOT NULL, end_time TEXT NOT NULL, "
                         "verdict TEXT NOT NULL, details TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0)"),
          QStringLiteral("CREATE INDEX runs_by_start ON runs (start_time)"),
          QStringLiteral("CREATE INDEX runs_by_serial ON runs (serial_number)"),
          QStringLiteral("CREATE INDEX runs_pending ON runs (sent)"),
          QStringLiteral("CREATE TABLE checks (run_id TEXT NOT NULL REFERENCES runs (id), position INTEGER NOT NULL, "
                         "check_id TEXT NOT NULL, verdict TEXT NOT NULL, note TEXT NOT NULL, PRIMARY KEY (run_id, position))"),
          // A figure carries what its statistics group and filter by (its run's kind, serial number,
          // bench, detector, start and verdict): a run is never changed once stored, and a figure's
          // statistics over many runs need no join.
          QStringLiteral("CREATE TABLE figures (run_id TEXT NOT NULL REFERENCES runs (id), check_position INTEGER NOT NULL, "
                         "position INTEGER NOT NULL, check_id TEXT NOT NULL, name TEXT NOT NULL, value DOUBLE PRECISION, "
                         "unit TEXT NOT NULL, bound TEXT NOT NULL, limit_value DOUBLE PRECISION, verdict TEXT NOT NULL, "
                         "run_kind TEXT NOT NULL, serial_number TEXT NOT NULL, bench TEXT NOT NULL, detector TEXT NOT NULL, "
                         "start_time TEXT NOT NULL, run_verdict TEXT NOT NULL, PRIMARY KEY (run_id, check_position, position))"),
          QStringLiteral("CREATE INDEX figures_by_name ON figures (check_id, name)"),
          QStringLiteral("CREATE TABLE files (run_id TEXT NOT NULL REFERENCES runs (id), position INTEGER NOT NULL, "
                         "name TEXT NOT NULL, sha256 TEXT NOT NULL, PRIMARY KEY (run_id, position))")}},
    };
    return migrations;
}

QString newerSchemaMessage(const QString &database, int found)
{
    return QStringLiteral("The results database %1 is of schema version %2, newer than this program's version %3: "
                          "update the program")
        .arg(database)
        .arg(found)
        .arg(ResultsSchemaVersion);
}
