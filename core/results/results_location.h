// Where test results are kept: the bench's SQLite file, or a line's PostgreSQL server named by
// postgresql://user@host:port/dbname. The password is never part of it: libpq reads it from
// PGPASSWORD or PGPASSFILE itself.
#pragma once

#include <QString>

struct ResultsLocation {
    enum class Kind { Sqlite, Postgresql };
    Kind kind = Kind::Sqlite;
    QString path;          // SQLite
    QString user, host, databaseName;
    int port = 5432;

    bool isServer() const { return kind == Kind::Postgresql; }
    // What a message names it by: the file, or the URL (which holds no password).
    QString displayName() const;
};

// The bench's own database: results.sqlite in the user's data folder.
QString benchDatabasePath();

// `text` as --database or the setting gives it: a postgresql:// URL, else a SQLite file's path.
// False with `error` set when a URL does not parse or carries a password.
bool parseResultsLocation(const QString &text, ResultsLocation &location, QString &error);
