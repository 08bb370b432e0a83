// Runs mx7730-cli as a process on the simulated library: a state folder of its own, two devices,
// a fixed noise seed and time running 100 times faster.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

#ifdef MX_READ_EVERY_DATASET
// Every dataset of `files` read whole by h5py, as an outside reader does: its lines
// ("file:path dtype shape"), or the error with a status other than 0.
inline CliResult readEveryDataset(const QStringList &files)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(MX_READ_EVERY_DATASET)} + files);
    CliResult result;
    if (!python.waitForFinished(60000))
        return result;
    result.status = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    result.out = QString::fromUtf8(python.readAllStandardOutput());
    result.err = QString::fromUtf8(python.readAllStandardError());
    return result;
}
#endif

class CliProcessTest : public ::testing::Test {
protected:
    static constexpr const char *Serial3648 = "2301001U1";
    static constexpr const char *Serial2048 = "2301002U2";

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MX7730_SIM_STATE_DIR"), stateFolder.path());
        env.insert(QStringLiteral("MX7730_SIM_DEVICES"), QString::fromLatin1(devices));
        env.insert(QStringLiteral("MX7730_SIM_PORT"), QStringLiteral("usb"));
        env.insert(QStringLiteral("MX7730_SIM_SEED"), QStringLiteral("1"));
        env.insert(QStringLiteral("MX7730_SIM_TIME_SCALE"), QStringLiteral("0.01"));
        env.remove(QStringLiteral("MX7730_SIM_FAULTS"));
        // The record's backups go below the test's own folder, not the user's.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder());
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    void start(QProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment());
        process.setProgram(QStringLiteral(MX_CLI_PROGRAM));
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    CliResult run(const QStringList &arguments, const QByteArray &input = {}) const
    {
        QProcess process;
        start(process, arguments);
        if (!input.isEmpty())
            process.write(input);
        process.closeWriteChannel();
        CliResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "mx7730-cli did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
            return result;
        }
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString dataFolder() const { return stateFolder.filePath(QStringLiteral("data")); }

    QTemporaryDir stateFolder;
    const char *devices = "2301001U1:5:3648,2301002U2:10:2048";
    QHash<QString, QString> extraEnvironment;
};
