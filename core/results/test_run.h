// One test run as the results store keeps it: an acceptance test, a calibration written or a
// guarded write of the parameter record, with the device, the bench, the times, the verdict and
// every figure of every check, as the acceptance report's JSON has them.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

struct StoredFigure {
    QString name;
    std::optional<double> value;   // none: could not be measured
    QString unit;
    QString bound;                 // "at most", "at least", or empty: shown, not judged
    std::optional<double> limit;
    QString verdict;               // "pass" or "fail"
};

struct StoredCheck {
    QString id;
    QString verdict;
    QString note;
    std::vector<StoredFigure> figures;
};

struct StoredFile {
    QString name;
    QString sha256;
};

struct TestRun {
    QString id;                    // a UUID, without braces
    QString kind;                  // "acceptance", "calibration", "record-write"
    QString serialNumber, detector;
    int pixels = 0;
    QString fpgaVersion, firmwareVersion, libraryVersion, programVersion;
    QString bench, operatorName;
    QString limitsName, limitsSha256;
    QString startTime, endTime;    // UTC, ISO 8601 (utcTime)
    QString verdict;               // "pass", "fail" or "incomplete" (a check not measured, none failed)
    std::vector<StoredCheck> checks;
    std::vector<StoredFile> files;
    // calibration: the coefficients before and after, the lines used, the RMS; record-write: the
    // fields that changed and the backup's path.
    QJsonObject details;
};

const QStringList &testRunKinds();

// What the store needs of a run before it takes it; empty when it is whole.
QString testRunProblem(const TestRun &run);

// A time as the store keeps it: UTC, ISO 8601 to the millisecond; empty when `text` is not a time.
QString utcTime(const QString &text);

// Who and where, for fields a report leaves out.
struct RunContext {
    QString bench, operatorName, programVersion;
};
// The bench (the host name) and the operator (the login name) when no setting or option gives them.
RunContext defaultRunContext();

// An acceptance report's JSON as a run: its run id, bench and operator when it has them, else a
// new id and `context`'s. `files` are the report's files with their SHA-256.
TestRun testRunFromReport(const QJsonObject &report, const RunContext &context, const std::vector<StoredFile> &files = {});

// The run as `results show --json` prints it: the report's shape, with the store's fields.
QJsonObject testRunJson(const TestRun &run);
// The SHA-256 of a file's bytes in hexadecimal; empty when it cannot be read.
QString fileSha256(const QString &path);
