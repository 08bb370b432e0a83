// mx7730-cli results: the runs kept on the bench or the line's server, listed, shown, summed up
// and exported; and the bench's runs sent to the server. Also how the other commands store their runs.
#pragma once

#include "cli_arguments.h"

#include "parameters/record_comparison.h"
#include "results/test_run.h"

#include <vector>

class DeviceSession;

int runResults(const CliArguments &arguments);

// Who and where from --bench and --operator, else the host and login names.
RunContext runContextOf(const StoreArguments &store);

// Stores `run` on the bench (or the SQLite file --database names) and, when --database names a
// server, sends it there. A server that cannot be reached leaves the run pending, with one line
// on standard error. Throws CommandError when the bench cannot store it.
void storeTestRun(const TestRun &run, const StoreArguments &store);

// A run of `kind` on the device the session has active, from `startTime` until now, passed.
TestRun deviceRun(const QString &kind, const QString &serial, const DeviceSession &session, const QString &startTime,
                  const StoreArguments &store);

// A guarded write of the record as a run: the fields that changed and the backup with its SHA-256.
void storeRecordWrite(const QString &serial, const DeviceSession &session, const QString &startTime,
                      const std::vector<FieldComparison> &changes, const QString &backupPath, const StoreArguments &store);

// Now, as the store keeps times.
QString utcNow();
