// The results database's schema: its version and the migrations that bring an older database up
// to it, the same statements on SQLite and PostgreSQL.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

constexpr int ResultsSchemaVersion = 1;

struct SchemaMigration {
    int version;               // the schema's version once it has run
    QStringList statements;
};

// In order of version, each to run in one transaction with the version's row.
const std::vector<SchemaMigration> &schemaMigrations();

// The message that refuses a database made by a newer program.
QString newerSchemaMessage(const QString &database, int found);
