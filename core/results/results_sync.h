// Sending the bench's runs to the line's server. Each run goes in its own transaction keyed by
// its id, and is marked sent on the bench only once the server has it: cut at any moment, a
// repeat sends what is missing and nothing twice.
#pragma once

#include <QString>

class ResultsStore;
struct TestRun;

struct SyncOutcome {
    int sent = 0;        // runs the server took (or had already)
    int pending = 0;     // runs still to send
    QString error;       // why it stopped; empty when everything was sent
    bool ok() const { return error.isEmpty(); }
};

SyncOutcome syncRuns(ResultsStore &bench, ResultsStore &server);

struct StoreOutcome {
    QString error;       // the bench could not store the run
    QString pending;     // stored on the bench, but the server could not be reached: why
    bool ok() const { return error.isEmpty(); }
};

// What every front end does with a finished run: stores it on the bench (or in the SQLite file
// `database` names; empty: the bench's) and, when `database` names the line's server, sends the
// bench's pending runs there.
StoreOutcome storeAndSend(const TestRun &run, const QString &database);
