// A device's earlier acceptance runs as the results keep them, newest first: when, where, by
// whom and how they ended, so that the operator sees a unit come back before testing it again.
#pragma once

#include <QTableWidget>

class DeviceRunHistory : public QTableWidget {
public:
    explicit DeviceRunHistory(QWidget *parent = nullptr);
    // Reads the runs of `serial` from `database` (a SQLite file or a server's URL; empty: the
    // bench's file). A database that cannot be read leaves the table empty and says why in the
    // tool tip; an empty serial number clears it.
    void showDevice(const QString &serial, const QString &database);
    // At most this many runs are listed.
    static constexpr int MostRuns = 20;
};
