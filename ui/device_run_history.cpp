/*
 * Fills a read-only table with one device's earlier acceptance runs. The constructor sets up the
 * four columns once; each showDevice call empties the rows, asks the results store again and
 * rebuilds them. The tool tip carries the outcome: the error text, or the number of runs found.
 */
#include "device_run_history.h"

#include "results/results_location.h"
#include "results/results_store.h"

#include <QHeaderView>

DeviceRunHistory::DeviceRunHistory(QWidget *parent) : QTableWidget(0, 4, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Earlier run"), QStringLiteral("Bench"), QStringLiteral("Operator"), QStringLiteral("Verdict")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
}

void DeviceRunHistory::showDevice(const QString &serial, const QString &database)
{
    // Cleared before any early return, so that a failure or an empty serial number does not leave
    // the previous device's runs on show.
    setRowCount(0);
    setToolTip(QString());
    if (serial.isEmpty())
        return;
    ResultsLocation location;
    QString error;
    ResultsStore store;
    std::vector<RunSummary> runs;
    RunFilter filter;
    filter.serialNumber = serial;
    filter.kind = QStringLiteral("acceptance");
    if (!parseResultsLocation(database.isEmpty() ? benchDatabasePath() : database, location, error)) {
        setToolTip(error);
        return;
    }
    if (!store.open(location) || !store.listRuns(filter, runs)) {
        setToolTip(store.error());
        return;
    }
    const int rows = int(std::min<std::size_t>(runs.size(), MostRuns));
    setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const RunSummary &run = runs[std::size_t(row)];
        // The cells follow the order of the header labels set in the constructor.
        const QStringList cells{run.startTime, run.bench, run.operatorName, run.verdict};
        for (int column = 0; column < cells.size(); ++column)
            setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Counts the runs the store returned, not the rows: 35 runs give 20 rows and a tip of 35.
    setToolTip(QStringLiteral("%1 earlier acceptance runs of %2").arg(runs.size()).arg(serial));
}
