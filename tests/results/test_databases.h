// The two databases every store test runs against: a SQLite file in a folder of the test, and a
// fresh database on the PostgreSQL server whose URL MX7730_TEST_POSTGRESQL_URL gives (the test
// script starts one). Without that URL the server's cases are skipped, saying so.
#pragma once

#include "results/results_location.h"
#include "results/results_store.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <string>

enum class TestDriver { Sqlite, Postgresql };

inline std::string driverName(const ::testing::TestParamInfo<TestDriver> &info)
{
    return info.param == TestDriver::Sqlite ? "Sqlite" : "Postgresql";
}

inline QString serverUrl()
{
    return qEnvironmentVariable("MX7730_TEST_POSTGRESQL_URL");
}

#define MX_SKIP_WITHOUT_SERVER()                                                                                           \
    if (serverUrl().isEmpty()) {                                                                                           \
        GTEST_SKIP() << "no PostgreSQL server: MX7730_TEST_POSTGRESQL_URL is not set (scripts/run-tests.sh starts one)";   \
    }

// A database of its own for one test, dropped at its end.
class TestDatabase {
public:
    // False (with a failure added) when the server cannot make one.
    bool make(TestDriver driver)
    {
        if (driver == TestDriver::Sqlite) {
            location = ResultsLocation();
            location.path = folder.filePath(QStringLiteral("results.sqlite"));
            return true;
        }
        ResultsLocation server;
        QString error;
        if (!parseResultsLocation(serverUrl(), server, error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        // A name of our own making: letters and digits only.
        m_name = QStringLiteral("results_") + QUuid::createUuid().toString(QUuid::Id128);
        if (!administer(server, QStringLiteral("CREATE DATABASE %1").arg(m_name)))
            return false;
        m_server = server;
        location = server;
        location.databaseName = m_name;
        return true;
    }

    ~TestDatabase()
    {
        if (!m_name.isEmpty())
            administer(m_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    }

    // A statement run on the database's own connection (for what the store never does).
    static bool execute(const ResultsLocation &location, const QString &statement)
    {
        bool ok = false;
        scalar(location, statement, &ok);
        return ok;
    }

    // The first value the statement gives; an invalid QVariant when it fails.
    static QVariant scalar(const ResultsLocation &location, const QString &statement, bool *ok = nullptr)
    {
        const QString connection = QUuid::createUuid().toString();
        QVariant value;
        bool done = false;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(location.isServer() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection);
            if (location.isServer()) {
                database.setHostName(location.host);
                database.setPort(location.port);
                database.setUserName(location.user);
                database.setDatabaseName(location.databaseName);
            } else {
                database.setDatabaseName(location.path);
            }
            if (database.open()) {
                QSqlQuery query(database);
                done = query.exec(statement);
                if (done && query.next())
                    value = query.value(0);
                if (!done)
                    ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
            } else {
                ADD_FAILURE() << database.lastError().text().toStdString();
            }
            database.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (ok)
            *ok = done;
        return value;
    }

    ResultsLocation location;
    QTemporaryDir folder;

private:
    static bool administer(const ResultsLocation &server, const QString &statement)
    {
        return execute(server, statement);
    }

    QString m_name;
    ResultsLocation m_server;
};
