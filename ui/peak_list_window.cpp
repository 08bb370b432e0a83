/*
 * Shows the latest peak search as a table and lets the operator tune, copy and save it. New
 * results are stored as pending and reach the table model through showPending(), which also starts
 * a single-shot timer. While that timer runs, ordinary updates only replace the pending list; when
 * it fires, the list is shown if it differs from the table. Changed thresholds go out through a
 * callback, and the results come back through showPeaks(). Copying and saving read the model, not
 * the pending list, so both flush pending results first.
 */
#include "peak_list_window.h"

#include "spectrum/peak_list.h"
#include "peak_table_model.h"
#include "files/whole_file.h"
#include "file_dialog.h"
#include "message_box.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Four refreshes a second: as often as a list of numbers can be read.
constexpr int TableRestMs = 250;

// Compares the very fields the table displays, and exactly, without a tolerance: any change in a
// value counts as a new peak list.
bool samePeak(const PeakMeasurement &a, const PeakMeasurement &b)
{
    return a.top == b.top && a.centroid == b.centroid && a.width == b.width && a.height == b.height
        && a.saturated == b.saturated;
}

}  // namespace

PeakListWindow::PeakListWindow(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPeakList"));
    setWindowTitle(QStringLiteral("Peak list"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbPeakThreshold = new QComboBox(this);
    cbPeakThreshold->setObjectName(QStringLiteral("cbPeakThreshold"));
    // The order matters: search() takes index 0 as the fraction and any other index as the height.
    cbPeakThreshold->addItems({QStringLiteral("Fraction of the highest point"), QStringLiteral("Height above baseline")});
    spnPeakThreshold = new QDoubleSpinBox(this);
    spnPeakThreshold->setObjectName(QStringLiteral("spnPeakThreshold"));
    spnPeakThreshold->setDecimals(4);
    spnPeakThreshold->setRange(0.0, 1e9);
    // With the first entry selected at the start, 0.05 means 5 percent of the highest point. The
    // same box holds heights too, hence the wide range.
    spnPeakThreshold->setValue(0.05);
    spnPeakSeparation = new QDoubleSpinBox(this);
    spnPeakSeparation->setObjectName(QStringLiteral("spnPeakSeparation"));
    spnPeakSeparation->setDecimals(2);
    spnPeakSeparation->setRange(0.0, 10000.0);
    spnPeakSeparation->setValue(1.0);
    spnPeakSeparation->setSuffix(QStringLiteral(" nm"));
    form->addRow(QStringLiteral("Threshold"), cbPeakThreshold);
    form->addRow(QString(), spnPeakThreshold);
    form->addRow(QStringLiteral("Minimum separation"), spnPeakSeparation);
    layout->addLayout(form);

    tblPeaks = new QTableView(this);
    tblPeaks->setObjectName(QStringLiteral("tblPeaks"));
    // A view does not take ownership of its model, so the table is made the model's parent and
    // deletes it.
    m_peaks = new PeakTableModel(tblPeaks);
    tblPeaks->setModel(m_peaks);
    tblPeaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPeaks->verticalHeader()->hide();
    tblPeaks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(tblPeaks, 1);
    btnCopyPeaks = new QPushButton(QStringLiteral("Copy"), this);
    btnCopyPeaks->setObjectName(QStringLiteral("btnCopyPeaks"));
    btnSavePeaks = new QPushButton(QStringLiteral("Save as CSV..."), this);
    btnSavePeaks->setObjectName(QStringLiteral("btnSavePeaks"));
    lblPeakCount = new QLabel(this);
    lblPeakCount->setObjectName(QStringLiteral("lblPeakCount"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblPeakCount, 1);
    buttons->addWidget(btnSavePeaks);
    buttons->addWidget(btnCopyPeaks);
    layout->addLayout(buttons);
    resize(420, 360);

    m_tableDue = new QTimer(this);
    m_tableDue->setSingleShot(true);
    m_tableDue->setInterval(TableRestMs);
    // Sizes are compared first because std::equal takes its length from the pending list and would
    // run past a shorter table. When nothing differs the timer stays stopped, so the next
    // showPeaks() call reaches the table at once.
    connect(m_tableDue, &QTimer::timeout, this, [this] {
        if (m_pending.size() != m_peaks->peaks().size() || m_pendingFirstPixel != m_peaks->firstPixel()
            || !std::equal(m_pending.begin(), m_pending.end(), m_peaks->peaks().begin(), samePeak))
            showPending();
    });
    connect(btnCopyPeaks, &QPushButton::clicked, this, [this] {
        showPending();   // what is copied is what the table shows
        QGuiApplication::clipboard()->setText(tableText());
    });
    connect(btnSavePeaks, &QPushButton::clicked, this, [this] { savePeaks(); });
    // Shared by the three inputs, whatever value their signals carry: the whole search is read
    // afresh each time. The check is needed because calling an empty std::function throws, and
    // none is set until setSearchChanged().
    const auto changed = [this] {
        if (m_changed)
            m_changed(search());
    };
    connect(cbPeakThreshold, &QComboBox::currentIndexChanged, this, changed);
    connect(spnPeakThreshold, &QDoubleSpinBox::valueChanged, this, changed);
    connect(spnPeakSeparation, &QDoubleSpinBox::valueChanged, this, changed);
}

// Sets just one of the two thresholds and leaves the other at its PeakSearch default. An entry of
// 0.05 becomes minimumFraction at index 0 and minimumHeight at index 1.
PeakSearch PeakListWindow::search() const
{
    PeakSearch search;
    if (cbPeakThreshold->currentIndex() == 0)
        search.minimumFraction = spnPeakThreshold->value();
    else
        search.minimumHeight = spnPeakThreshold->value();
    search.minimumSeparation = spnPeakSeparation->value();
    return search;
}

// For calls at 0, 100 and 200 ms, the first is shown and starts the rest. The second is
// overwritten by the third, which the timer shows at about 250 ms. `now` skips the wait.
void PeakListWindow::showPeaks(const std::vector<PeakMeasurement> &peaks, const SeriesView &series, bool now)
{
    m_pending = peaks;
    m_pendingFirstPixel = series.firstPixel;
    if (now || !m_tableDue->isActive())
        showPending();
}

void PeakListWindow::showPending()
{
    m_peaks->setPeaks(m_pending, m_pendingFirstPixel);
    const std::size_t count = m_peaks->peaks().size();
    lblPeakCount->setText(count == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(count));
    // Starting a running timer restarts it, so a forced refresh is also followed by a full rest.
    m_tableDue->start();
}

bool PeakListWindow::savePeaks()
{
    showPending();   // what is saved is what the table shows
    QString path = chooseFileToSave(this, QStringLiteral("Save peak list as CSV"), QStringLiteral("peaks.csv"),
                                    QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return false;
    // "peaks" becomes "peaks.csv" while "peaks.txt" is kept. A name ending in a dot also has an
    // empty suffix, so it is tested separately and left as typed.
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".csv");
    // The model keeps the first pixel but no spectrum, so that is the only member filled in for
    // peakTable().
    SeriesView pixels;
    pixels.firstPixel = m_peaks->firstPixel();
    const QString error = writeWholeFile(path, peakTable(m_peaks->peaks(), pixels, ',').toUtf8());
    if (!error.isEmpty()) {
        showMessage(QStringLiteral("Could not save the peak list to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

// Reads what the model holds and does not bring in pending results; the Copy button calls
// showPending() beforehand for that.
QString PeakListWindow::tableText() const
{
    SeriesView pixels;
    pixels.firstPixel = m_peaks->firstPixel();
    return peakTable(m_peaks->peaks(), pixels, '\t');
}
