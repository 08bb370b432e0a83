/*
 * Sorts a text into one of two kinds of results database: without "://" it is a SQLite path,
 * otherwise it has to be a complete PostgreSQL URL. The location is reset first and its server
 * fields are filled after the last check, so a refused text leaves a default location with an
 * empty path.
 */
#include "results/results_location.h"

#include <QStandardPaths>
#include <QUrl>

QString ResultsLocation::displayName() const
{
    if (!isServer())
        return path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(databaseName);
}

QString benchDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/mx7730/results.sqlite");
}

bool parseResultsLocation(const QString &text, ResultsLocation &location, QString &error)
{
    location = ResultsLocation();
    const QString usage = QStringLiteral("give postgresql://user@host:port/dbname or a SQLite file");
    if (text.trimmed().isEmpty()) {
        error = QStringLiteral("The results database is not named: %1").arg(usage);
        return false;
    }
    // A colon alone does not make a URL, so a Windows path such as C:/bench/results.sqlite stays a
    // path.
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0) {
        location.path = text;
        return true;
    }
    const QString scheme = text.left(schemeEnd);
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        error = QStringLiteral("'%1' is not a results database: %2").arg(scheme + QStringLiteral("://"), usage);
        return false;
    }
    const QUrl url(text, QUrl::StrictMode);
    // QUrl's path keeps its leading slash: "/results" gives "results", while "/a/b" gives "a/b"
    // and is refused below for its slash.
    const QString database = url.path().mid(1);
    if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/'))
        || url.hasQuery() || url.hasFragment()) {
        error = QStringLiteral("The results database's URL does not parse: %1").arg(usage);
        return false;
    }
    // A password in the URL would end up in settings, shell histories and messages.
    if (!url.password().isEmpty()) {
        error = QStringLiteral("The results database's URL holds a password: give it by PGPASSWORD or PGPASSFILE instead");
        return false;
    }
    const int port = url.port(5432);
    if (port < 1 || port > 65535) {
        error = QStringLiteral("The results database's URL does not parse: %1").arg(usage);
        return false;
    }
    location.kind = ResultsLocation::Kind::Postgresql;
    location.user = url.userName();
    location.host = url.host();
    location.port = port;
    location.databaseName = database;
    return true;
}
