// mx7730-cli accept storing its runs, and results list, show, stats, export and sync on them, as
// processes on the simulated board. The bench's database is the test's own data folder's.
#include "cli_process.h"

#include "results/test_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace {

// The tests drive the program through run() and judge it by its exit status, its messages and the
// JSON it prints. Steps within a test build on each other: each stored run stays in the fixture's
// database, so the order of the commands decides what a later list or show returns.
class Results : public CliProcessTest {
protected:
    // Runs one command that must print a single JSON object. The checks here do not stop the test:
    // on output that is no object, an empty object comes back and the caller's comparisons fail on
    // missing values, with the command and its error text already logged.
    QJsonObject runJson(const QStringList &arguments, int expectedStatus = 0)
    {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, expectedStatus) << arguments.join(QLatin1Char(' ')).toStdString() << ": " << result.err.toStdString();
        const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8());
        EXPECT_TRUE(document.isObject()) << result.out.toStdString();
        return document.object();
    }

    // Holds the files a test asks the program to write. The folder goes when the fixture does, so
    // paths in it are valid just within one test.
    QTemporaryDir reports;
};

TEST_F(Results, AcceptRunsAreListedAndShownAsTheirReports)
{
    // Kept in the order the runs were made, oldest first, which is the reverse of the listing
    // below.
    std::vector<QJsonObject> reports3;
    // The expected status is a parameter because accept answers with its verdict: 0 for the two
    // passing runs, 1 for the one with hot pixels.
    const auto accept = [&](const QString &folder, const char *bench, int status) {
        reports3.push_back(runJson({"accept", Serial3648, "--report", reports.filePath(folder), "--bench", bench, "--operator", "alice", "--json"}, status));
    };
    accept(QStringLiteral("first"), "bench-1", 0);
    accept(QStringLiteral("second"), "bench-2", 0);
    // Set for the third run alone and removed straight after it, so that exactly one of the three
    // runs is defective.
    extraEnvironment.insert(QStringLiteral("MX7730_SIM_DEFECTS"), QStringLiteral("hot-pixels=5"));
    accept(QStringLiteral("defect"), "bench-1", 1);
    extraEnvironment.remove(QStringLiteral("MX7730_SIM_DEFECTS"));

    const QJsonArray runs = runJson({"results", "list", "--json"}).value(QStringLiteral("runs")).toArray();
    // Stops the test here if the count is wrong, since the lines below index three entries.
    ASSERT_EQ(runs.size(), 3);
    // Newest first: the defective run heads the list.
    const QStringList verdicts{runs[0].toObject().value("verdict").toString(), runs[1].toObject().value("verdict").toString(),
                               runs[2].toObject().value("verdict").toString()};
    EXPECT_EQ(verdicts, (QStringList{"fail", "pass", "pass"}));
    // Entry i of the list belongs to reports3[2 - i]: i = 0 is the defective run, made last, and i
    // = 2 is the first one.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject listed = runs[i].toObject();
        const QJsonObject &report = reports3[size_t(2 - i)];
        EXPECT_EQ(listed.value("kind").toString(), QStringLiteral("acceptance"));
        EXPECT_EQ(listed.value("serialNumber").toString(), QLatin1String(Serial3648));
        EXPECT_EQ(listed.value("operator").toString(), QStringLiteral("alice"));
        EXPECT_FALSE(listed.value("programVersion").toString().isEmpty());

        // The id from the list is the key that show takes, so this also proves that the two
        // commands agree on it.
        const QJsonObject shown = runJson({"results", "show", listed.value("id").toString(), "--json"});
        EXPECT_EQ(shown.value("verdict"), report.value("verdict"));
        EXPECT_EQ(shown.value("bench"), listed.value("bench"));
        EXPECT_EQ(shown.value("files").toArray().size(), 2);
        const QJsonArray shownChecks = shown.value("checks").toArray(), reportChecks = report.value("checks").toArray();
        // Checks are compared by position, so storing must keep their order as well as their
        // number. A differing count ends the test before the loop could pair the wrong ones.
        ASSERT_EQ(shownChecks.size(), reportChecks.size());
        for (qsizetype c = 0; c < shownChecks.size(); ++c) {
            const QJsonObject a = shownChecks[c].toObject(), b = reportChecks[c].toObject();
            // Values are compared as JSON values, not as text, so a number that comes back as a
            // string or as null counts as a difference.
            for (const char *key : {"id", "verdict", "value", "limit", "unit", "figures"})
                EXPECT_EQ(a.value(QLatin1String(key)), b.value(QLatin1String(key))) << key << " of " << b.value("id").toString().toStdString();
        }
    }
    // Two runs were made on bench-1, one passing and one failing. Only a listing that applies both
    // filters together gives 1.
    const QJsonArray bench1 = runJson({"results", "list", "--bench", "bench-1", "--verdict", "pass", "--json"}).value("runs").toArray();
    EXPECT_EQ(bench1.size(), 1);

    // The dark check's headline figure per bench: two runs on bench-1, one on bench-2.
    const QString figure = reports3[0].value("checks").toArray()[2].toObject().value("figures").toArray()[0].toObject().value("name").toString();
    // The figure's name comes from the report itself, from the first figure of the third check.
    // This relies on the dark check being third in the report; if that order changes, the index
    // above must follow.
    const QJsonArray groups = runJson({"results", "stats", "--check", "dark", "--figure", figure, "--by", "bench", "--json"}).value("groups").toArray();
    ASSERT_EQ(groups.size(), 2);
    // Groups are expected in order of bench name. The failing run counts as well, so bench-1 has 2
    // values.
    EXPECT_EQ(groups[0].toObject().value("group").toString(), QStringLiteral("bench-1"));
    EXPECT_EQ(groups[0].toObject().value("count").toInt(), 2);
    EXPECT_EQ(groups[1].toObject().value("count").toInt(), 1);
    // Just the presence of the statistics is tested here, not their values.
    for (const char *key : {"mean", "standardDeviation", "minimum", "maximum", "cpk", "yield"})
        EXPECT_TRUE(groups[0].toObject().contains(QLatin1String(key))) << key;

    const QString junit = reports.filePath(QStringLiteral("results.xml"));
    // The XML goes to the file named by -o, while --json still puts an object on standard output
    // for runJson to parse.
    runJson({"results", "export", "--format", "junit", "-o", junit, "--json"});
    QFile file(junit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int suites = 0, cases = 0, failures = 0;
    // atEnd() also turns true when the reader meets an error, so malformed XML ends the loop
    // instead of hanging it. That is why hasError() is checked afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Each comparison adds 1 or 0, so one pass over the start elements gives all three counts.
        suites += xml.name() == QLatin1String("testsuite");
        cases += xml.name() == QLatin1String("testcase");
        failures += xml.name() == QLatin1String("failure");
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // One suite per run and one case per check. The defective run contributes the single failure,
    // so its other checks must have passed.
    EXPECT_EQ(suites, 3);
    EXPECT_EQ(cases, 3 * int(reports3[0].value("checks").toArray().size()));
    EXPECT_EQ(failures, 1);
}

TEST_F(Results, RecordWritesAndCalibrationsAreStoredWithWhatChanged)
{
    // By the XDG convention this moves the user's configuration folder into the test's own folder,
    // away from the real one.
    extraEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), stateFolder.filePath(QStringLiteral("config")));
    // Changes a single field, so that the stored run can be checked for exactly one change below.
    runJson({"eeprom", Serial3648, "set", "UserFriendlyName=changed", "--bench", "bench-9", "--json"});
    const QString dump = reports.filePath("record.bin");
    runJson({"eeprom", Serial3648, "dump", dump, "--json"});
    // Writes one device's record to the other, which makes the second record-write run. The dump
    // before it only reads and must not add one.
    runJson({"eeprom", Serial2048, "load", dump, "--bench", "bench-9", "--json"});
    runJson({"calibrate", Serial2048, "--integration-time", "10", "--order", "2", "--write", "--json"});
    runJson({"calibrate", Serial2048, "--integration-time", "10", "--order", "2", "--json"});   // not written: no run

    const QJsonArray writes = runJson({"results", "list", "--kind", "record-write", "--json"}).value("runs").toArray();
    // Two writes, the set and the load. Newest first puts the load at 0 and the set at 1.
    ASSERT_EQ(writes.size(), 2);
    const QJsonObject set = runJson({"results", "show", writes[1].toObject().value("id").toString(), "--json"});
    EXPECT_EQ(set.value("serialNumber").toString(), QLatin1String(Serial3648));
    EXPECT_EQ(set.value("bench").toString(), QStringLiteral("bench-9"));
    EXPECT_EQ(set.value("pixels").toInt(), 3648);
    const QJsonObject details = set.value("details").toObject();
    // Size 1 shows that fields left as they were are not reported as changed.
    ASSERT_EQ(details.value("changed").toArray().size(), 1) << QJsonDocument(details).toJson().toStdString();
    EXPECT_EQ(details.value("changed").toArray()[0].toObject().value("path").toString(), QStringLiteral("UserFriendlyName"));
    EXPECT_EQ(details.value("changed").toArray()[0].toObject().value("after").toString(), QStringLiteral("changed"));
    // The stored run names a backup file on disk. Its checksum is computed afresh and must match
    // the stored one, so the file has to exist still and be unaltered.
    const QString backup = details.value("backup").toString();
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_EQ(set.value("files").toArray()[0].toObject().value("sha256").toString(), fileSha256(backup));
    // The other device's record loaded: at least its serial-bound fields differ.
    const QJsonObject load = runJson({"results", "show", writes[0].toObject().value("id").toString(), "--json"});
    EXPECT_FALSE(load.value("details").toObject().value("changed").toArray().isEmpty());

    const QJsonArray calibrations = runJson({"results", "list", "--kind", "calibration", "--json"}).value("runs").toArray();
    // Two calibrations ran, but only the one with --write was stored.
    ASSERT_EQ(calibrations.size(), 1);
    const QJsonObject calibration = runJson({"results", "show", calibrations[0].toObject().value("id").toString(), "--json"});
    const QJsonObject fit = calibration.value("details").toObject();
    // The coefficients before and after must pair up, so the two arrays need the same length.
    EXPECT_EQ(fit.value("before").toArray().size(), fit.value("after").toArray().size());
    EXPECT_FALSE(fit.value("lines").toArray().isEmpty());
    // The run's first check repeats the fit's RMS as its value; both must be the same JSON value,
    // with no rounding between them.
    EXPECT_EQ(calibration.value("checks").toArray()[0].toObject().value("value"), fit.value("rms"));
}

TEST_F(Results, UnreachableServerLeavesTheRunPendingWithOneMessage)
{
    // Nothing is expected to listen on port 1 of the local machine, so the connection fails. The
    // exit status stays 0, because the device passed and its run is stored locally.
    const CliResult accepted = run({"accept", Serial3648, "--report", reports.filePath("run"), "--database",
                                    "postgresql://line@127.0.0.1:1/results"});
    EXPECT_EQ(accepted.status, 0) << accepted.err.toStdString();
    // The program's name begins its messages, so counting it once proves that the failure was
    // reported once.
    EXPECT_EQ(accepted.err.count(QStringLiteral("mx7730-cli:")), 1) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.err.contains(QStringLiteral("kept on the bench"))) << accepted.err.toStdString();
    // Without --database the list reads the bench's own database, which must hold the run.
    EXPECT_EQ(runJson({"results", "list", "--json"}).value("runs").toArray().size(), 1);
    // For sync the server is the whole purpose, so here the same failure gives status 1.
    const CliResult synced = run({"results", "sync", "--database", "postgresql://line@127.0.0.1:1/results"});
    EXPECT_EQ(synced.status, 1);
    EXPECT_TRUE(synced.err.contains(QStringLiteral("Cannot reach the results server"))) << synced.err.toStdString();
}

TEST_F(Results, BadDatabaseGivesOneClearMessage)
{
    // An empty file would be a valid SQLite database, so the file gets 2048 bytes, more than
    // SQLite's 100-byte header, and must be refused for its content.
    QFile notDatabase(reports.filePath("notes.txt"));
    ASSERT_TRUE(notDatabase.open(QIODevice::WriteOnly));
    notDatabase.write(QByteArray(2048, 'n'));
    notDatabase.close();
    // Each case gives the arguments, the exit status and a fragment of the message. Status 2 goes
    // with arguments that cannot be used, 3 with a file that cannot be opened as a database.
    const struct {
        QStringList arguments;
        int status;
        const char *message;
    } cases[] = {
        {{"results", "list", "--database", "postgresql://line:secret@db/results"}, 2, "PGPASSWORD"},
        {{"results", "list", "--database", "postgresql://db"}, 2, "does not parse"},
        {{"results", "list", "--database", notDatabase.fileName()}, 3, "is not a SQLite database"},
        {{"results", "show", "00000000-0000-0000-0000-000000000000"}, 2, "No run"},
        {{"results", "stats", "--check", "dark"}, 2, "--figure"},
        {{"results", "list", "--since", "last week"}, 2, "--since"},
        {{"results", "sync"}, 2, "--database postgresql://"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const CliResult result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.contains(QLatin1String(c.message))) << result.err.toStdString();
        // One newline means one line: no second message and no usage text after it.
        EXPECT_EQ(result.err.count(QLatin1Char('\n')), 1) << result.err.toStdString();
        // Guards the first case, whose URL carries a password that must not be echoed in the
        // error.
        EXPECT_FALSE(result.err.contains(QStringLiteral("secret")));
    }
}

TEST_F(Results, SyncSendsTheBenchsRunsToTheServerOnce)
{
    // The server is optional for a developer's run, so the test is skipped, not failed, without
    // it.
    const QString url = qEnvironmentVariable("MX7730_TEST_POSTGRESQL_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "no PostgreSQL server: MX7730_TEST_POSTGRESQL_URL is not set (scripts/run-tests.sh starts one)";
    runJson({"accept", Serial3648, "--report", reports.filePath("a"), "--bench", "sync-bench", "--json"});
    runJson({"accept", Serial3648, "--report", reports.filePath("b"), "--bench", "sync-bench", "--json"});
    const QJsonObject first = runJson({"results", "sync", "--database", url, "--json"});
    // Nothing may be left waiting after the first sync, so the second one has nothing to send.
    EXPECT_EQ(first.value("pending").toInt(), 0);
    const QJsonObject second = runJson({"results", "sync", "--database", url, "--json"});
    EXPECT_EQ(second.value("sent").toInt(), 0);
    const QJsonArray onServer = runJson({"results", "list", "--database", url, "--bench", "sync-bench", "--json"}).value("runs").toArray();
    // Whole entries of this list are looked up in the server's, so every listed field must come
    // back equal from both databases, not just the id.
    const QJsonArray onBench = runJson({"results", "list", "--json"}).value("runs").toArray();
    EXPECT_EQ(onBench.size(), 2);
    // Other runs of this bench name on the server are earlier test runs'; these two are there once each.
    for (const QJsonValue &run : onBench)
        EXPECT_EQ(std::count(onServer.begin(), onServer.end(), run), 1);
}

}  // namespace
