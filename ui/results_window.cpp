/*
 * Browses stored test runs and plots how one figure developed across them. refreshRuns() lists the
 * runs that pass the filters, selecting a run makes showRun() list its figures, and selecting a
 * figure makes showTrend() hand its samples to the TrendPlot. Each of these steps opens a store of
 * its own through openStore(), so no connection is held between them. m_runs runs parallel to the
 * rows of the runs table, and m_report holds the report of the selected run if it can be opened.
 */
#include "results_window.h"

#include "desktop_open.h"
#include "named_widget.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Names the setting that openStore() consults when setDatabase() has given no database.
const QString DatabaseKey = QStringLiteral("results/database");

QString numberText(const std::optional<double> &value)
{
    // Six significant digits: 0.12345678 becomes 0.123457. A missing value shows as a dash, which
    // keeps it apart from a zero.
    return value ? QString::number(*value, 'g', 6) : QStringLiteral("-");
}

QTableWidget *makeTable(const char *name, const QStringList &headers, QWidget *parent)
{
    auto *table = named(new QTableWidget(0, int(headers.size()), parent), name);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void setRow(QTableWidget *table, int row, const QStringList &cells)
{
    // The row must already exist. The table owns the new items and deletes those they replace.
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

}  // namespace

TrendPlot::TrendPlot(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(360, 180);
}

void TrendPlot::setSamples(std::vector<FigureSample> samples)
{
    m_samples = std::move(samples);
    // The groups are listed in the order they first appear. That position picks the colour, so the
    // same bench can get another colour when other samples are loaded.
    m_benches.clear();
    for (const FigureSample &sample : m_samples)
        if (!m_benches.contains(sample.group))
            m_benches.append(sample.group);
    update();
}

QColor TrendPlot::colourOf(const QString &bench) const
{
    // Hues apart by the golden angle: neighbours stay distinct however many benches there are.
    const qsizetype index = m_benches.indexOf(bench);
    // The first three groups get hues 210, 347 and 125: the third is 210 + 275.016 = 485.016, less
    // a full turn of 360. A group not in the list has index -1 and takes the first colour.
    return QColor::fromHsv(int(std::fmod(210.0 + 137.508 * double(std::max<qsizetype>(index, 0)), 360.0)), 200, 200);
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    std::vector<std::pair<qint64, double>> points;
    std::optional<double> limit;
    for (const FigureSample &sample : m_samples) {
        // The plot draws one limit line; where samples carry different limits, the last one in the
        // list counts. A sample without a value can still supply it.
        if (sample.limit)
            limit = sample.limit;
        if (sample.value)
            points.emplace_back(QDateTime::fromString(sample.startTime, Qt::ISODateWithMs).toMSecsSinceEpoch(), *sample.value);
    }
    if (points.empty())
        return;
    double low = points.front().second, high = low;
    qint64 first = points.front().first, last = first;
    for (const auto &[time, value] : points) {
        low = std::min(low, value);
        high = std::max(high, value);
        first = std::min(first, time);
        last = std::max(last, time);
    }
    // The limit takes part in the range, so its line lies inside the plot even when the values are
    // far from it.
    if (limit) {
        low = std::min(low, *limit);
        high = std::max(high, *limit);
    }
    // Equal values would make the mapping divide by zero. With the value 5 throughout, the range
    // becomes 5 to 6 and the points lie on the bottom edge.
    if (high <= low)
        high = low + 1;
    const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
    // Points are spaced by time, not by their place in the list: a run a quarter of the way from
    // first to last sits at a quarter of the width. If the times are all the same, the points go
    // to the centre.
    const auto x = [&](qint64 time) { return last > first ? area.left() + area.width() * double(time - first) / double(last - first) : area.center().x(); };
    const auto y = [&](double value) { return area.bottom() - area.height() * (value - low) / (high - low); };
    painter.setRenderHint(QPainter::Antialiasing);
    if (limit) {
        painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y(*limit)), QPointF(area.right(), y(*limit)));
    }
    // Goes over the samples again because the points gathered above do not carry the group that
    // sets the colour.
    for (const FigureSample &sample : m_samples) {
        if (!sample.value)
            continue;
        painter.setPen(Qt::NoPen);
        painter.setBrush(colourOf(sample.group));
        painter.drawEllipse(QPointF(x(QDateTime::fromString(sample.startTime, Qt::ISODateWithMs).toMSecsSinceEpoch()), y(*sample.value)), 3, 3);
    }
}

ResultsWindow::ResultsWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmResults"));
    setWindowTitle(QStringLiteral("Results"));
    auto *layout = new QVBoxLayout(this);
    auto *filters = new QGridLayout;
    edtResultsSerial = named(new QLineEdit(this), "edtResultsSerial");
    edtResultsBench = named(new QLineEdit(this), "edtResultsBench");
    cbResultsKind = named(new QComboBox(this), "cbResultsKind");
    // The "all" entry carries an empty string as its data, and filter() passes that on instead of
    // the caption.
    cbResultsKind->addItem(QStringLiteral("all"), QString());
    for (const QString &kind : testRunKinds())
        cbResultsKind->addItem(kind, kind);
    cbResultsVerdict = named(new QComboBox(this), "cbResultsVerdict");
    cbResultsVerdict->addItem(QStringLiteral("all"), QString());
    cbResultsVerdict->addItem(QStringLiteral("pass"), QStringLiteral("pass"));
    cbResultsVerdict->addItem(QStringLiteral("fail"), QStringLiteral("fail"));
    edtResultsSince = named(new QLineEdit(this), "edtResultsSince");
    edtResultsSince->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    edtResultsUntil = named(new QLineEdit(this), "edtResultsUntil");
    edtResultsUntil->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    btnResultsRefresh = makeToolButton("btnResultsRefresh", QStringLiteral("Refresh"), this);
    const std::pair<QString, QWidget *> fields[] = {{QStringLiteral("Serial number"), edtResultsSerial},
                                                    {QStringLiteral("Bench"), edtResultsBench},
                                                    {QStringLiteral("Kind"), cbResultsKind},
                                                    {QStringLiteral("Verdict"), cbResultsVerdict},
                                                    {QStringLiteral("Since"), edtResultsSince},
                                                    {QStringLiteral("Until"), edtResultsUntil}};
    int column = 0;
    for (const auto &[caption, field] : fields) {
        filters->addWidget(new QLabel(caption, this), 0, column);
        // The increment comes with the second call, so caption and field share a column. After the
        // loop the column is the first free one, where the refresh button goes.
        filters->addWidget(field, 1, column++);
    }
    filters->addWidget(btnResultsRefresh, 1, column);
    layout->addLayout(filters);
    twResultsRuns = makeTable("twResultsRuns", {QStringLiteral("Start"), QStringLiteral("Serial number"), QStringLiteral("Kind"),
                                                QStringLiteral("Bench"), QStringLiteral("Operator"), QStringLiteral("Verdict")},
                              this);
    twResultsFigures = makeTable("twResultsFigures", {QStringLiteral("Check"), QStringLiteral("Figure"), QStringLiteral("Value"),
                                                      QStringLiteral("Unit"), QStringLiteral("Limit"), QStringLiteral("Verdict")},
                                 this);
    plotResultsTrend = named(new TrendPlot(this), "plotResultsTrend");
    lblResultsState = named(new QLabel(this), "lblResultsState");
    btnResultsOpenReport = makeToolButton("btnResultsOpenReport", QStringLiteral("Open Report"), this);
    // Stays disabled until showRun() finds a report that can be opened.
    btnResultsOpenReport->setEnabled(false);
    btnCloseResults = makeToolButton("btnCloseResults", QStringLiteral("Close"), this);
    layout->addWidget(twResultsRuns, 2);
    layout->addWidget(twResultsFigures, 2);
    layout->addWidget(plotResultsTrend, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblResultsState, 1);
    bottom->addWidget(btnResultsOpenReport);
    bottom->addWidget(btnCloseResults);
    layout->addLayout(bottom);

    connect(btnResultsRefresh, &QPushButton::clicked, this, &ResultsWindow::refreshRuns);
    connect(btnCloseResults, &QPushButton::clicked, this, &QWidget::close);
    connect(btnResultsOpenReport, &QPushButton::clicked, this, [this] {
        if (!openOnDesktop(m_report))
            lblResultsState->setText(QStringLiteral("Nothing on this desktop opens %1").arg(QDir::toNativeSeparators(m_report)));
    });
    // The tables drive the chain of selections: a run fills the figures and a figure fills the
    // plot. Clearing a table may emit the same signal, so both handlers check the current row
    // first.
    connect(twResultsRuns, &QTableWidget::itemSelectionChanged, this, &ResultsWindow::showRun);
    connect(twResultsFigures, &QTableWidget::itemSelectionChanged, this, &ResultsWindow::showTrend);
}

void ResultsWindow::setDatabase(const QString &database)
{
    // Takes effect at the next query; the runs already listed stay until they are refreshed.
    m_database = database;
}

bool ResultsWindow::openStore(ResultsStore &store)
{
    // A database given through setDatabase() comes before the one in the settings, and the bench's
    // own path is the last resort.
    QString database = m_database.isEmpty() ? QSettings().value(DatabaseKey).toString() : m_database;
    if (database.isEmpty())
        database = benchDatabasePath();
    ResultsLocation location;
    QString error;
    if (!parseResultsLocation(database, location, error) || !store.open(location)) {
        // A location that does not parse fills `error`. If it is empty, the failure came from
        // opening the store, which has its own text.
        lblResultsState->setText(error.isEmpty() ? store.error() : error);
        return false;
    }
    return true;
}

RunFilter ResultsWindow::filter() const
{
    // The values fill RunFilter by position, so their order must follow its members. The dates are
    // passed on as typed, without surrounding spaces; their format is not checked here.
    return {edtResultsSerial->text().trimmed(), edtResultsBench->text().trimmed(), cbResultsKind->currentData().toString(),
            cbResultsVerdict->currentData().toString(), edtResultsSince->text().trimmed(), edtResultsUntil->text().trimmed()};
}

void ResultsWindow::refreshRuns()
{
    // The old results go first, so a failed query does not leave runs on view that do not match
    // the filters.
    twResultsRuns->setRowCount(0);
    twResultsFigures->setRowCount(0);
    plotResultsTrend->setSamples({});
    m_runs.clear();
    ResultsStore store;
    if (!openStore(store))
        return;
    if (!store.listRuns(filter(), m_runs)) {
        lblResultsState->setText(store.error());
        return;
    }
    // Row n of the table is m_runs[n]; showRun() relies on this to find the id of the chosen run.
    // Sorting the table by itself would break the link.
    twResultsRuns->setRowCount(int(m_runs.size()));
    for (int row = 0; row < int(m_runs.size()); ++row) {
        const RunSummary &run = m_runs[size_t(row)];
        setRow(twResultsRuns, row, {run.startTime, run.serialNumber, run.kind, run.bench, run.operatorName, run.verdict});
    }
    lblResultsState->setText(QStringLiteral("%1 runs").arg(m_runs.size()));
}

void ResultsWindow::showRun()
{
    // What belongs to the previous run is cleared before the checks below, so an early return
    // leaves neither its figures nor its report behind.
    twResultsFigures->setRowCount(0);
    plotResultsTrend->setSamples({});
    m_report.clear();
    btnResultsOpenReport->setEnabled(false);
    const int row = twResultsRuns->currentRow();
    if (row < 0 || size_t(row) >= m_runs.size())
        return;
    ResultsStore store;
    if (!openStore(store))
        return;
    // The list holds only summaries; the files, checks and figures are read by the run's id.
    const std::optional<TestRun> run = store.run(m_runs[size_t(row)].id);
    if (!run) {
        lblResultsState->setText(store.error());
        return;
    }
    // The report is opened where the run wrote it, and only while it is still the file the run
    // wrote: a report replaced since would show another run's verdict.
    for (const StoredFile &file : run->files)
        if (file.name.endsWith(QLatin1String(".pdf")) && QFileInfo(file.name).isAbsolute() && QFileInfo::exists(file.name)
            && fileSha256(file.name) == file.sha256)
            m_report = file.name;
    // The extension is matched in lower case only, and if several files qualify, the last one is
    // kept. If none does, the button stays disabled.
    btnResultsOpenReport->setEnabled(!m_report.isEmpty());
    for (const StoredCheck &check : run->checks)
        for (const StoredFigure &figure : check.figures) {
            // Rows are appended, since the number of figures over the checks is not counted
            // beforehand.
            const int at = twResultsFigures->rowCount();
            twResultsFigures->insertRow(at);
            // showTrend() reads the check from column 0 and the figure name from column 1, so
            // these two must keep their places and their plain text. A figure without a bound gets
            // an empty limit cell.
            setRow(twResultsFigures, at,
                   {check.id, figure.name, numberText(figure.value), figure.unit,
                    figure.bound.isEmpty() ? QString() : figure.bound + QLatin1Char(' ') + numberText(figure.limit), figure.verdict});
        }
}

void ResultsWindow::showTrend()
{
    const int row = twResultsFigures->currentRow();
    if (row < 0)
        return;
    // The cells exist because setRow() filled each column when showRun() added the row.
    const QString check = twResultsFigures->item(row, 0)->text();
    const QString figure = twResultsFigures->item(row, 1)->text();
    ResultsStore store;
    if (!openStore(store))
        return;
    // The figure on every run the filters pass, not just the chosen run's device.
    std::vector<FigureSample> samples;
    // The filter is read from the fields at this moment, so entries edited since the last refresh
    // already count here.
    if (!store.figureSamples(check, figure, FigureGrouping::Bench, filter(), [&](const FigureSample &sample) { samples.push_back(sample); }))
        lblResultsState->setText(store.error());
    plotResultsTrend->setSamples(std::move(samples));
    // The count comes from the plot because the local vector has been moved into it.
    lblResultsState->setText(QStringLiteral("%1 of %2 on %3 runs").arg(figure, check).arg(plotResultsTrend->samples().size()));
}
