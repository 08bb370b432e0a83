/*
 * Keeps test runs in a SQLite file or on a PostgreSQL server, each run spread over the tables
 * runs, checks, figures and files. The methods find their Qt connection by the store's own name,
 * so open has to succeed before the others are of use; a failure returns false or nothing and
 * leaves its text in m_error. Opening also brings the schema up to date, and a run is written in a
 * single transaction, so readers see it whole or not at all. The list and the statistics share one
 * filter builder, whose bound values must follow the order of the question marks. Runs stored as
 * not sent are listed as pending until they are marked.
 */
#include "results/results_store.h"

#include "results/results_schema.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// How long a statement waits for another program's lock on the SQLite file before it fails. SQLite
// takes milliseconds, while libpq takes its connect timeout below in seconds.
constexpr int BusyTimeoutMilliseconds = 10000;
constexpr int ConnectTimeoutSeconds = 5;
// Only one program at a time brings a server's schema up to date.
constexpr qint64 MigrationLockKey = 7730001;

// Qt binds a null string as NULL; the store's texts are never NULL, only empty.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// An absent value is bound as a NULL of type double, which COUNT(f.value), SUM, MIN and MAX leave
// out in figureSums.
QVariant nullable(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

std::optional<double> numberOf(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// Chooses the table alias in the clauses, r for runs and f for figures; the statement they are
// added to has to use the same alias.
enum class FilterOn { Runs, Figures };

// The filter's clauses, each with its bound value: the text of the statement never holds input.
// On figures, the run's fields that each figure carries.
QString filterClauses(const RunFilter &filter, QVariantList &values, FilterOn on = FilterOn::Runs)
{
    const bool runs = on == FilterOn::Runs;
    QString clauses;
    // An empty field adds neither clause nor value, so an empty filter selects every row. Text and
    // value are added together, which keeps the values in the order of the question marks. Each
    // clause starts with AND, so the statement needs a WHERE condition in front of it.
    const auto add = [&](const QString &value, const char *clause) {
        if (value.isEmpty())
            return;
        clauses += QLatin1String(clause);
        values.append(value);
    };
    add(filter.serialNumber, runs ? " AND r.serial_number = ?" : " AND f.serial_number = ?");
    add(filter.bench, runs ? " AND r.bench = ?" : " AND f.bench = ?");
    add(filter.kind, runs ? " AND r.kind = ?" : " AND f.run_kind = ?");
    add(filter.verdict, runs ? " AND r.verdict = ?" : " AND f.run_verdict = ?");
    // A time compared as the store writes it; a date alone is a prefix of its times.
    const QString since = utcTime(filter.since);
    add(since.isEmpty() ? filter.since : since, runs ? " AND r.start_time >= ?" : " AND f.start_time >= ?");
    // A date alone runs through its day: every time before the next day's date.
    const QDate untilDay = filter.until.size() == 10 ? QDate::fromString(filter.until, Qt::ISODate) : QDate();
    // An until of 2024-12-31 becomes "before 2025-01-01", which takes in any time on the 31st. A
    // text of another length, or ten characters that are no date, goes to the inclusive comparison
    // instead.
    if (untilDay.isValid()) {
        add(untilDay.addDays(1).toString(Qt::ISODate), runs ? " AND r.start_time < ?" : " AND f.start_time < ?");
    } else {
        const QString until = utcTime(filter.until);
        add(until.isEmpty() ? filter.until : until, runs ? " AND r.start_time <= ?" : " AND f.start_time <= ?");
    }
    return clauses;
}

}  // namespace

// Qt keeps connections in one table for the whole process, and adding a name again replaces the
// earlier connection. A fresh UUID lets several stores be open side by side.
ResultsStore::ResultsStore() : m_connectionName(QStringLiteral("results-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

ResultsStore::~ResultsStore()
{
    {
        // The handle has to be gone before removeDatabase, which otherwise warns that the
        // connection is still in use; hence the inner block. The false keeps Qt from opening a
        // closed connection just to close it.
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        if (database.isValid())
            database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Returns false in every case, so that callers can write "return fail(...)" or "query.exec() ||
// fail(...)".
bool ResultsStore::fail(const QString &what, const QString &detail)
{
    // One line: the drivers' texts come over several.
    m_error = detail.isEmpty() ? what : what + QStringLiteral(": ") + detail.simplified();
    return false;
}

bool ResultsStore::open(const ResultsLocation &location)
{
    m_location = location;
    // Stays false until the connection and the migration have both succeeded, so an error return
    // on the way leaves the store marked as not open.
    m_open = false;
    const QString name = location.displayName();
    if (!location.isServer()) {
        // SQLite creates a missing file but not a missing folder. mkpath also succeeds when the
        // folder is already there.
        const QFileInfo file(location.path);
        if (!QDir().mkpath(file.absolutePath()))
            return fail(QStringLiteral("Cannot make the folder %1 for the results database").arg(file.absolutePath()), {});
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        database.setDatabaseName(location.path);
        // Qt reads connect options when the connection opens, so they have to be set before
        // open().
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMilliseconds));
        if (!database.open())
            return fail(QStringLiteral("Cannot open the results database %1").arg(name), database.lastError().text());
        QSqlQuery query(database);
        // Readers and one writer at a time, from every program on the bench. The first statement
        // is also the first that reads the file.
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()) {
            const QString detail = query.lastError().text();
            // SQLite does not look at a file's content on opening it, so a text file given by
            // mistake gets past open() and is noticed here, where it gets a message of its own.
            if (detail.contains(QLatin1String("not a database")))
                return fail(QStringLiteral("%1 is not a SQLite database").arg(name), {});
            return fail(QStringLiteral("Cannot open the results database %1").arg(name), detail);
        }
        if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("The results database %1 cannot be put in WAL mode").arg(name), query.value(0).toString());
        // SQLite leaves foreign keys unchecked unless each connection asks for them; without this
        // the schema's REFERENCES clauses would have no effect.
        if (!query.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
            return fail(QStringLiteral("Cannot open the results database %1").arg(name), query.lastError().text());
    } else {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        database.setHostName(location.host);
        database.setPort(location.port);
        database.setUserName(location.user);
        database.setDatabaseName(location.databaseName);
        // No password is set: libpq takes it from PGPASSWORD or PGPASSFILE.
        database.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds));
        if (!database.open())
            return fail(QStringLiteral("Cannot reach the results server %1").arg(name), database.lastError().text());
        QSqlQuery query(database);
        // Hushes notices, such as the one PostgreSQL sends when CREATE TABLE IF NOT EXISTS finds
        // its table. The result is not checked, since nothing later depends on it.
        query.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    }
    if (!migrate())
        return false;
    m_open = true;
    return true;
}

// Transactions are started by a statement of their own because Qt's transaction() sends SQLite a
// plain BEGIN, which takes no write lock. On false no transaction is open, so callers return
// without a rollback.
bool ResultsStore::begin()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // IMMEDIATE: a second writer on the bench waits for the lock up front (the busy timeout)
    // rather than failing when a read turns into a write.
    return query.exec(m_location.isServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"))
           || fail(QStringLiteral("Cannot write to the results database %1").arg(m_location.displayName()), query.lastError().text());
}

bool ResultsStore::commit()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    fail(QStringLiteral("Cannot write to the results database %1").arg(m_location.displayName()), query.lastError().text());
    // A COMMIT that SQLite refuses, for instance because the database is busy, can leave the
    // transaction open, and the next BEGIN would then fail. The error is recorded before this.
    rollback();
    return false;
}

// Its own outcome is ignored and m_error is left alone, so the message of the failure that led
// here survives.
void ResultsStore::rollback()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.exec(QStringLiteral("ROLLBACK"));
}

// Runs on every open, all in one transaction: a failure halfway leaves the database at the version
// it had. For a database already up to date it comes down to reading the version.
bool ResultsStore::migrate()
{
    const QString name = m_location.displayName();
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery query(database);
    const auto failed = [&](const QString &detail) {
        rollback();
        return fail(QStringLiteral("Cannot bring the results database %1 up to date").arg(name), detail);
    };
    if (!begin())
        return false;
    // PostgreSQL's BEGIN locks nothing, so two programs could both find the old version and both
    // create the tables. The lock has to come before the version is read, and it ends by itself
    // with the transaction. On SQLite, BEGIN IMMEDIATE already keeps a second writer out.
    if (m_location.isServer() && !query.exec(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(MigrationLockKey)))
        return failed(query.lastError().text());
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return failed(query.lastError().text());
    if (!query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !query.next())
        return failed(query.lastError().text());
    // MAX over an empty table still gives one row, holding NULL: a new database counts as version
    // 0.
    m_schemaVersion = query.value(0).isNull() ? 0 : query.value(0).toInt();
    if (m_schemaVersion > ResultsSchemaVersion) {
        rollback();
        return fail(newerSchemaMessage(name, m_schemaVersion), {});
    }
    // Relies on the list being in ascending order, as the version moves up with each step. A new
    // database at 0 runs migration 1 and gets the row 1; the next open reads 1 and skips it. Rows
    // are added rather than replaced, which is why the version is read as a maximum.
    for (const SchemaMigration &migration : schemaMigrations()) {
        if (migration.version <= m_schemaVersion)
            continue;
        for (const QString &statement : migration.statements)
            if (!query.exec(statement))
                return failed(query.lastError().text());
        query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        query.addBindValue(migration.version);
        if (!query.exec())
            return failed(query.lastError().text());
        m_schemaVersion = migration.version;
    }
    return commit();
}

// Can be repeated with the same run: an id that is already there counts as success and changes
// nothing. The run is checked before the transaction begins, so a refused one takes no lock.
bool ResultsStore::storeRun(const TestRun &run, bool sent)
{
    const QString problem = testRunProblem(run);
    if (!problem.isEmpty())
        return fail(QStringLiteral("The run cannot be stored"), problem);
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    const QString what = QStringLiteral("Cannot store the run in the results database %1").arg(m_location.displayName());
    const auto failed = [&](const QSqlQuery &query) {
        const QString detail = query.lastError().text();
        rollback();
        return fail(what, detail);
    };
    if (!begin())
        return false;
    QSqlQuery query(database);
    // DO NOTHING makes a known id an insert of zero rows instead of an error, which on PostgreSQL
    // would also abort the transaction.
    query.prepare(QStringLiteral(
        "INSERT INTO runs (id, kind, serial_number, detector, pixels, fpga_version, firmware_version, library_version, "
        "program_version, bench, operator_name, limits_name, limits_sha256, start_time, end_time, verdict, details, sent) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING"));
    // The values go in by position, so this list has to keep the order of the column list above,
    // with one value for each of the 18 columns.
    for (const QVariant &value :
         {text(run.id), text(run.kind), text(run.serialNumber), text(run.detector), QVariant(run.pixels),
          text(run.fpgaVersion), text(run.firmwareVersion), text(run.libraryVersion), text(run.programVersion),
          text(run.bench), text(run.operatorName), text(run.limitsName), text(run.limitsSha256),
          QVariant(utcTime(run.startTime)), QVariant(utcTime(run.endTime)), text(run.verdict),
          QVariant(QString::fromUtf8(QJsonDocument(run.details).toJson(QJsonDocument::Compact))), QVariant(sent ? 1 : 0)})
        query.addBindValue(value);
    if (!query.exec())
        return failed(query);
    // Stored before, whole: its checks and figures are there already.
    if (query.numRowsAffected() == 0) {
        // The row keeps its sent mark as well: storing a known run again with sent set does not
        // mark it, which is left to markSent.
        rollback();
        return true;
    }
    QSqlQuery checks(database), figures(database), files(database);
    // Prepared once and run for each row; after exec, addBindValue starts again at the first
    // question mark.
    checks.prepare(QStringLiteral("INSERT INTO checks (run_id, position, check_id, verdict, note) VALUES (?, ?, ?, ?, ?)"));
    figures.prepare(QStringLiteral("INSERT INTO figures (run_id, check_position, position, check_id, name, value, unit, bound, "
                                   "limit_value, verdict, run_kind, serial_number, bench, detector, start_time, run_verdict) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The figures get the start in the same form as the run's own row, so that a time filter picks
    // the same runs on either table.
    const QString startTime = utcTime(run.startTime);
    files.prepare(QStringLiteral("INSERT INTO files (run_id, position, name, sha256) VALUES (?, ?, ?, ?)"));
    // Positions are the indexes in the run's vectors, counted from 0. They give the rows their
    // order, and run() uses check_position as an index to put figures back under their check.
    for (size_t c = 0; c < run.checks.size(); ++c) {
        const StoredCheck &check = run.checks[c];
        for (const QVariant &value : {text(run.id), QVariant(int(c)), text(check.id), text(check.verdict), text(check.note)})
            checks.addBindValue(value);
        if (!checks.exec())
            return failed(checks);
        for (size_t f = 0; f < check.figures.size(); ++f) {
            const StoredFigure &figure = check.figures[f];
            // The last six values repeat the run's own fields, so that filterClauses and
            // groupExpression can work on figures without a join.
            for (const QVariant &value : {text(run.id), QVariant(int(c)), QVariant(int(f)), text(check.id), text(figure.name),
                                          nullable(figure.value), text(figure.unit), text(figure.bound),
                                          nullable(figure.limit), text(figure.verdict), text(run.kind), text(run.serialNumber),
                                          text(run.bench), text(run.detector), text(startTime), text(run.verdict)})
                figures.addBindValue(value);
            if (!figures.exec())
                return failed(figures);
        }
    }
    for (size_t f = 0; f < run.files.size(); ++f) {
        for (const QVariant &value : {text(run.id), QVariant(int(f)), text(run.files[f].name), text(run.files[f].sha256)})
            files.addBindValue(value);
        if (!files.exec())
            return failed(files);
    }
    return commit();
}

// Rebuilds a run from its four tables with one query each. Nothing is returned both for a failed
// query and for an unknown id; m_error tells which it was.
std::optional<TestRun> ResultsStore::run(const QString &id)
{
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    const QString what = QStringLiteral("Cannot read the results database %1").arg(m_location.displayName());
    QSqlQuery query(database);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT kind, serial_number, detector, pixels, fpga_version, firmware_version, library_version, "
                                 "program_version, bench, operator_name, limits_name, limits_sha256, start_time, end_time, "
                                 "verdict, details FROM runs WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    if (!query.next()) {
        m_error = QStringLiteral("No run %1 in the results database %2").arg(id, m_location.displayName());
        return std::nullopt;
    }
    TestRun run;
    run.id = id;
    run.kind = query.value(0).toString();
    run.serialNumber = query.value(1).toString();
    run.detector = query.value(2).toString();
    run.pixels = query.value(3).toInt();
    run.fpgaVersion = query.value(4).toString();
    run.firmwareVersion = query.value(5).toString();
    run.libraryVersion = query.value(6).toString();
    run.programVersion = query.value(7).toString();
    run.bench = query.value(8).toString();
    run.operatorName = query.value(9).toString();
    run.limitsName = query.value(10).toString();
    run.limitsSha256 = query.value(11).toString();
    run.startTime = query.value(12).toString();
    run.endTime = query.value(13).toString();
    run.verdict = query.value(14).toString();
    // Text that is not valid JSON gives an empty object here, not an error.
    run.details = QJsonDocument::fromJson(query.value(15).toString().toUtf8()).object();

    query.prepare(QStringLiteral("SELECT check_id, verdict, note FROM checks WHERE run_id = ? ORDER BY position"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    // The checks have to be read before the figures, which are added to them by index; each starts
    // with an empty list of figures.
    while (query.next())
        run.checks.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), {}});
    query.prepare(QStringLiteral("SELECT check_position, name, value, unit, bound, limit_value, verdict FROM figures "
                                 "WHERE run_id = ? ORDER BY check_position, position"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    while (query.next()) {
        // Position and index agree because storeRun numbers checks from 0 without gaps: a figure
        // with check_position 2 belongs to the third check read above.
        const qsizetype check = query.value(0).toInt();
        if (check < 0 || size_t(check) >= run.checks.size())
            continue;   // a figure of no check: nothing of ours writes one
        run.checks[size_t(check)].figures.push_back({query.value(1).toString(), numberOf(query.value(2)), query.value(3).toString(),
                                                     query.value(4).toString(), numberOf(query.value(5)), query.value(6).toString()});
    }
    query.prepare(QStringLiteral("SELECT name, sha256 FROM files WHERE run_id = ? ORDER BY position"));
    query.addBindValue(id);
    if (!query.exec()) {
        fail(what, query.lastError().text());
        return std::nullopt;
    }
    while (query.next())
        run.files.push_back({query.value(0).toString(), query.value(1).toString()});
    return run;
}

// Newest runs first, with the id deciding between equal start times so that the order is the same
// on each call. The list is cleared first, so a failed query leaves it empty.
bool ResultsStore::listRuns(const RunFilter &filter, std::vector<RunSummary> &runs)
{
    runs.clear();
    QVariantList values;
    const QString clauses = filterClauses(filter, values);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    // The condition 1 = 1 is there so that each filter clause can begin with AND, and the
    // statement is still valid with no clause.
    query.prepare(QStringLiteral("SELECT r.id, r.kind, r.serial_number, r.bench, r.operator_name, r.start_time, r.end_time, "
                                 "r.verdict, r.program_version FROM runs r WHERE 1 = 1")
                  + clauses + QStringLiteral(" ORDER BY r.start_time DESC, r.id"));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(QStringLiteral("Cannot read the results database %1").arg(m_location.displayName()), query.lastError().text());
    while (query.next()) {
        RunSummary run;
        run.id = query.value(0).toString();
        run.kind = query.value(1).toString();
        run.serialNumber = query.value(2).toString();
        run.bench = query.value(3).toString();
        run.operatorName = query.value(4).toString();
        run.startTime = query.value(5).toString();
        run.endTime = query.value(6).toString();
        run.verdict = query.value(7).toString();
        run.programVersion = query.value(8).toString();
        runs.push_back(run);
    }
    return true;
}

namespace {

// The group is one of these fixed expressions, never text from the caller.
QString groupExpression(FigureGrouping grouping)
{
    switch (grouping) {
    case FigureGrouping::Bench: return QStringLiteral("f.bench");
    case FigureGrouping::Detector: return QStringLiteral("f.detector");
    // The first ten characters of the stored time are its date, so a day begins and ends by the
    // stored time, not by the reader's local time.
    case FigureGrouping::Day: return QStringLiteral("SUBSTR(f.start_time, 1, 10)");
    case FigureGrouping::None: break;
    }
    return QStringLiteral("''");
}

}  // namespace

// Gathers for each group the sums from which mean and spread can be worked out without loading the
// figures. With values 1000001, 1000002 and 1000003 and a shift of 1000001, the sum is 0+1+2 = 3
// and the sum of squares 0+1+4 = 5. The mean is then 1000001 + 3/3 = 1000002 and the sample
// variance (5 - 3*3/3) / 2 = 1, with no squares near 10^12 to lose digits in.
bool ResultsStore::figureSums(const QString &checkId, const QString &name, FigureGrouping grouping, const RunFilter &filter,
                              std::vector<FigureSums> &groups)
{
    groups.clear();
    const QString what = QStringLiteral("Cannot read the results database %1").arg(m_location.displayName());
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
    // The check id and name match the first two question marks of the WHERE clause; the filter's
    // values are appended behind them. Both queries below reuse the list.
    QVariantList values{checkId, name};
    const QString clauses = filterClauses(filter, values, FilterOn::Figures);
    const QString from = QStringLiteral(" FROM figures f WHERE f.check_id = ? AND f.name = ?") + clauses;
    // A value of the figure to shift the sums by, so that they stay exact however large the values.
    QSqlQuery query(database);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT f.value") + from + QStringLiteral(" AND f.value IS NOT NULL LIMIT 1"));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(what, query.lastError().text());
    // Which value comes back does not matter, as long as all groups use the same one. With nothing
    // measured the shift is 0.
    const double shift = query.next() ? query.value(0).toDouble() : 0.0;

    const QString group = groupExpression(grouping);
    // COUNT(*) counts every figure and COUNT(f.value) just those with a value: five figures of
    // which one is NULL give 5 and 4.
    query.prepare(QStringLiteral("SELECT %1, COUNT(*), COUNT(f.value), SUM(CASE WHEN f.verdict = 'pass' THEN 1 ELSE 0 END), "
                                 "SUM(f.value - ?), SUM((f.value - ?) * (f.value - ?)), MIN(f.value), MAX(f.value), "
                                 "MIN(f.limit_value), MAX(f.limit_value), MAX(f.bound)")
                      .arg(group)
                  // PostgreSQL groups by no constant: all in one group is no GROUP BY.
                  + from + (grouping == FigureGrouping::None ? QString() : QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(group)));
    // The shift's three question marks stand in the select list, ahead of those in WHERE, so they
    // have to be bound first.
    for (int i = 0; i < 3; ++i)
        query.addBindValue(shift);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(what, query.lastError().text());
    while (query.next()) {
        FigureSums sums;
        sums.group = query.value(0).toString();
        sums.count = query.value(1).toInt();
        sums.measured = query.value(2).toInt();
        sums.passes = query.value(3).toInt();
        // Handed out with the sums, which cannot be read without it. In a group where nothing was
        // measured the sums, minimum and maximum are NULL and come out as 0, so measured has to be
        // looked at first.
        sums.shift = shift;
        sums.sum = query.value(4).toDouble();
        sums.sumOfSquares = query.value(5).toDouble();
        sums.minimum = query.value(6).toDouble();
        sums.maximum = query.value(7).toDouble();
        sums.bound = query.value(10).toString();
        // Where a group's figures had different limits, the strictest is reported: of 10 and 12,
        // "at least" takes column 9, the maximum 12, and another bound takes column 8, the minimum
        // 10.
        sums.limit = numberOf(query.value(sums.bound == QLatin1String("at least") ? 9 : 8));
        if (sums.count > 0)   // without GROUP BY, no figure is still one row
            groups.push_back(sums);
    }
    return true;
}

// Hands the figures over one at a time instead of collecting them, so memory does not grow here
// with their number. They come by start time and not by group, so samples of different groups can
// be interleaved. If the query fails, take is not called.
bool ResultsStore::figureSamples(const QString &checkId, const QString &name, FigureGrouping grouping, const RunFilter &filter,
                                 const std::function<void(const FigureSample &)> &take)
{
    const QString group = groupExpression(grouping);
    QVariantList values{checkId, name};
    const QString clauses = filterClauses(filter, values, FilterOn::Figures);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, f.value, f.limit_value, f.bound, f.verdict, f.start_time FROM figures f "
                                 "WHERE f.check_id = ? AND f.name = ?")
                      .arg(group)
                  + clauses + QStringLiteral(" ORDER BY f.start_time"));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return fail(QStringLiteral("Cannot read the results database %1").arg(m_location.displayName()), query.lastError().text());
    FigureSample sample;
    while (query.next()) {
        sample.group = query.value(0).toString();
        sample.value = numberOf(query.value(1));
        sample.limit = numberOf(query.value(2));
        sample.bound = query.value(3).toString();
        sample.pass = query.value(4).toString() == QLatin1String("pass");
        sample.startTime = query.value(5).toString();
        // The same sample object is refilled for each row, so a callback that keeps one has to
        // copy it, not hold the reference.
        take(sample);
    }
    return true;
}

// Oldest first. The ids are read to the end before returning, so the caller can mark runs as sent
// while going through the list.
bool ResultsStore::pendingRuns(QStringList &ids)
{
    ids.clear();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT id FROM runs WHERE sent = 0 ORDER BY start_time, id")))
        return fail(QStringLiteral("Cannot read the results database %1").arg(m_location.displayName()), query.lastError().text());
    while (query.next())
        ids.append(query.value(0).toString());
    return true;
}

// An id that is not in the database updates no row and still returns true; false means that the
// statement itself failed.
bool ResultsStore::markSent(const QString &id)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("UPDATE runs SET sent = 1 WHERE id = ?"));
    query.addBindValue(id);
    return query.exec()
           || fail(QStringLiteral("Cannot write to the results database %1").arg(m_location.displayName()), query.lastError().text());
}
