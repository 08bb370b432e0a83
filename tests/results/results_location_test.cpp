// What --database takes, and the one clear message for each database that cannot be used.
#include "results/results_location.h"
#include "results/results_store.h"

#include "test_databases.h"

#include <QFile>

namespace {

// These tests turn database texts into a ResultsLocation and then open stores on locations that
// cannot work. Parsing is checked first, row by row: a good text must fill the right fields, a bad
// one must give an error with a telling phrase. The later tests hand locations straight to
// ResultsStore::open and read the reason from error(). A password must not appear in either kind
// of message. Only the wrong-password test needs a running server.
TEST(ResultsLocationTest, ParsesUrlsAndPaths)
{
    // A refused row is judged by ok and message alone, so its other columns are left blank. The
    // row without a port expects 5432, and the file row's port is not compared.
    struct Case {
        const char *text;
        bool ok;
        ResultsLocation::Kind kind;
        const char *user, *host;
        int port;
        const char *database, *message;
    } cases[] = {
        {"postgresql://line@db.example:5433/results", true, ResultsLocation::Kind::Postgresql, "line", "db.example", 5433, "results", ""},
        {"postgres://line@10.0.0.2/results", true, ResultsLocation::Kind::Postgresql, "line", "10.0.0.2", 5432, "results", ""},
        {"/var/lib/bench/results.sqlite", true, ResultsLocation::Kind::Sqlite, "", "", 5432, "", ""},
        {"postgresql://line:secret@db/results", false, {}, "", "", 0, "", "PGPASSWORD"},
        {"postgresql://db/results", false, {}, "", "", 0, "", "does not parse"},
        {"postgresql://line@db:port/results", false, {}, "", "", 0, "", "does not parse"},
        {"postgresql://line@db:5432/", false, {}, "", "", 0, "", "does not parse"},
        {"postgresql://line@db:5432/a/b", false, {}, "", "", 0, "", "does not parse"},
        {"postgresql://line@db:99999/results", false, {}, "", "", 0, "", "does not parse"},
        {"mysql://line@db/results", false, {}, "", "", 0, "", "not a results database"},
        {"", false, {}, "", "", 0, "", "not named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ResultsLocation location;
        QString error;
        ASSERT_EQ(parseResultsLocation(QString::fromLatin1(c.text), location, error), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
            // This bites for the row whose URL carries a password: the message must name
            // PGPASSWORD without repeating what was typed.
            EXPECT_FALSE(error.contains(QLatin1String("secret")));
            continue;
        }
        EXPECT_EQ(location.kind, c.kind);
        if (location.isServer()) {
            EXPECT_EQ(location.user, QLatin1String(c.user));
            EXPECT_EQ(location.host, QLatin1String(c.host));
            EXPECT_EQ(location.port, c.port);
            EXPECT_EQ(location.databaseName, QLatin1String(c.database));
        } else {
            // Text without a scheme is taken whole as the path of a SQLite file.
            EXPECT_EQ(location.path, QLatin1String(c.text));
        }
    }
}

TEST(ResultsLocationTest, BenchDatabaseIsInTheUsersDataFolder)
{
    EXPECT_TRUE(benchDatabasePath().endsWith(QStringLiteral("/mx7730/results.sqlite")));
    // This needs XDG_DATA_HOME to be set in the test's environment, since every path starts with
    // an empty text.
    EXPECT_TRUE(benchDatabasePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

// Each database that cannot be used gives one message that says why.
TEST(ResultsLocationTest, UnusableDatabaseGivesOneClearMessage)
{
    QTemporaryDir folder;
    QFile notDatabase(folder.filePath(QStringLiteral("notes.sqlite")));
    ASSERT_TRUE(notDatabase.open(QIODevice::WriteOnly));
    notDatabase.write(QByteArray(4096, 'x'));
    notDatabase.close();
    // An ordinary file stands where a folder is needed, so making folders below it fails whatever
    // the user's rights are.
    QFile plainFile(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    ResultsLocation refused;
    refused.kind = ResultsLocation::Kind::Postgresql;
    refused.user = QStringLiteral("line");
    refused.host = QStringLiteral("127.0.0.1");
    // Nothing is expected to listen on port 1 of the local machine, so this case needs no server.
    refused.port = 1;
    refused.databaseName = QStringLiteral("results");
    ResultsLocation notSqlite;
    // The kind keeps its default, which has to be the SQLite one for the path to be used.
    notSqlite.path = notDatabase.fileName();
    ResultsLocation unwritable;
    unwritable.path = plainFile.fileName() + QStringLiteral("/mx7730/results.sqlite");
    struct Case {
        const char *what;
        ResultsLocation location;
        const char *message;
    } cases[] = {
        {"refused connection", refused, "Cannot reach the results server postgresql://line@127.0.0.1:1/results"},
        {"a file that is not SQLite", notSqlite, "is not a SQLite database"},
        {"a data folder that cannot be written", unwritable, "Cannot make the folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case keeps one case's error from passing for the next one's.
        ResultsStore store;
        EXPECT_FALSE(store.open(c.location));
        EXPECT_TRUE(store.error().contains(QLatin1String(c.message))) << store.error().toStdString();
        EXPECT_FALSE(store.error().contains(QLatin1Char('\n'))) << store.error().toStdString();
    }
    // The file that was not a database is left as it was.
    ASSERT_TRUE(notDatabase.open(QIODevice::ReadOnly));
    EXPECT_EQ(notDatabase.readAll(), QByteArray(4096, 'x'));
}

TEST(ResultsLocationTest, WrongPasswordIsRefusedWithoutShowingIt)
{
    MX_SKIP_WITHOUT_SERVER();
    ResultsLocation server;
    QString error;
    ASSERT_TRUE(parseResultsLocation(serverUrl(), server, error));
    // The PostgreSQL client library takes the password from the environment of the whole process,
    // so the old value is put back for later tests.
    const QByteArray saved = qgetenv("PGPASSWORD");
    qputenv("PGPASSWORD", "not-the-password-7730");
    ResultsStore store;
    // EXPECT rather than ASSERT: a failure here must not leave the test before the password is
    // restored.
    EXPECT_FALSE(store.open(server));
    qputenv("PGPASSWORD", saved);
    EXPECT_TRUE(store.error().contains(QStringLiteral("password authentication failed"))) << store.error().toStdString();
    EXPECT_FALSE(store.error().contains(QStringLiteral("not-the-password-7730")));
}

}  // namespace
