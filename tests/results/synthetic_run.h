// Runs made up for the store's tests: a fixed shape (three checks, their figures, two files) whose
// values follow from the index, so that a run read back can be checked whole.
#pragma once

#include "results/test_run.h"

#include <QDateTime>
#include <QUuid>

// Builds a complete TestRun from a bench name and an index, with no clock involved; only the
// default id is random. Two calls with equal arguments therefore give two different runs unless an
// id is passed. The tests rely on the arithmetic below for their expected values, so changing a
// formula or one of these counts changes what they must expect.
constexpr int SyntheticChecks = 3;
constexpr int SyntheticFiguresPerCheck = 4;

inline TestRun syntheticRun(const QString &bench, int index, const QString &id = QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    TestRun run;
    run.id = id;
    run.kind = QStringLiteral("acceptance");
    // Index 3 gives 2300003U1; the numbers repeat after 50 runs.
    run.serialNumber = QStringLiteral("23%1U1").arg(index % 50, 5, 10, QLatin1Char('0'));
    run.detector = index % 2 ? QStringLiteral("TCD1304") : QStringLiteral("S11639");
    run.pixels = index % 2 ? 3648 : 2048;
    run.fpgaVersion = QStringLiteral("012.004");
    run.firmwareVersion = QStringLiteral("001.002.003");
    run.libraryVersion = QStringLiteral("9.10.0.0");
    run.programVersion = QStringLiteral("0.1.0");
    run.bench = bench;
    run.operatorName = QStringLiteral("operator %1").arg(index % 3);
    run.limitsName = QStringLiteral("limits.json");
    run.limitsSha256 = QString(64, QLatin1Char('a'));
    // Runs start ten minutes apart, so index 5 starts at 08:50 UTC.
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 600);
    run.startTime = start.toString(Qt::ISODateWithMs);
    run.endTime = start.addSecs(300).toString(Qt::ISODateWithMs);
    bool pass = true;
    for (int c = 0; c < SyntheticChecks; ++c) {
        StoredCheck check{QStringLiteral("check%1").arg(c), QString(), QString(), {}};
        bool checkPass = true;
        for (int f = 0; f < SyntheticFiguresPerCheck; ++f) {
            // The value exceeds its limit when (index % 7) * 0.25 is above 1. Remainder 4 lands
            // exactly on the limit and passes; 5 and 6 fail in every figure, and so in every check
            // and the run.
            const double value = 10.0 * c + f + (index % 7) * 0.25;
            const double limit = 10.0 * c + f + 1.0;
            const bool figurePass = value <= limit;
            checkPass = checkPass && figurePass;
            check.figures.push_back({QStringLiteral("figure%1").arg(f), value, QStringLiteral("counts"), QStringLiteral("at most"),
                                     limit, figurePass ? QStringLiteral("pass") : QStringLiteral("fail")});
        }
        check.verdict = checkPass ? QStringLiteral("pass") : QStringLiteral("fail");
        pass = pass && checkPass;
        run.checks.push_back(check);
    }
    run.verdict = pass ? QStringLiteral("pass") : QStringLiteral("fail");
    run.files = {{QStringLiteral("acceptance.json"), QString(64, QLatin1Char('b'))},
                 {QStringLiteral("acceptance.pdf"), QString(64, QLatin1Char('c'))}};
    return run;
}
