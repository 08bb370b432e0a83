// The results window: the runs kept on the bench (or the line's server) in a table with filters,
// the chosen run's figures, and the chosen figure's trend over time with its limit, a colour per
// bench.
#pragma once

#include "results/results_store.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// A figure's values over time, one colour per bench, and the limit as a line.
class TrendPlot : public QWidget {
    Q_OBJECT

public:
    explicit TrendPlot(QWidget *parent = nullptr);
    void setSamples(std::vector<FigureSample> samples);
    const std::vector<FigureSample> &samples() const { return m_samples; }
    // The benches in the order of their colours.
    const QStringList &benches() const { return m_benches; }
    QColor colourOf(const QString &bench) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<FigureSample> m_samples;
    QStringList m_benches;
};

class ResultsWindow : public QWidget {
    Q_OBJECT

public:
    explicit ResultsWindow(QWidget *parent = nullptr);
    // The database read: a SQLite file or a server's URL; empty: the setting, else the bench's.
    void setDatabase(const QString &database);
    // Reads the runs again with the filters as they are.
    void refreshRuns();

    // The controls, by their object names.
    QLineEdit *edtResultsSerial = nullptr;
    QLineEdit *edtResultsBench = nullptr;
    QComboBox *cbResultsKind = nullptr;
    QComboBox *cbResultsVerdict = nullptr;
    QLineEdit *edtResultsSince = nullptr;
    QLineEdit *edtResultsUntil = nullptr;
    QPushButton *btnResultsRefresh = nullptr;
    QTableWidget *twResultsRuns = nullptr;
    QTableWidget *twResultsFigures = nullptr;
    TrendPlot *plotResultsTrend = nullptr;
    QLabel *lblResultsState = nullptr;
    QPushButton *btnResultsOpenReport = nullptr;   // enabled when the chosen run's report is on this machine
    QPushButton *btnCloseResults = nullptr;

private:
    void showRun();
    void showTrend();
    bool openStore(ResultsStore &store);
    RunFilter filter() const;

    QString m_database;
    QString m_report;   // the chosen run's PDF report, when it is at hand
    std::vector<RunSummary> m_runs;
};
