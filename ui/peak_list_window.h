// "Peak list": the lines found on the spectrum shown, with the search's thresholds, in a small
// window beside the main window that can be copied from. Filled at the screen's pace by the
// main window, only while it is open.
#pragma once

#include "spectrum/peak_finder.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class PeakTableModel;
class QTableView;
class QTimer;
struct SeriesView;

class PeakListWindow : public QDialog {
public:
    explicit PeakListWindow(QWidget *parent = nullptr);

    // Called when the operator changes a threshold.
    void setSearchChanged(std::function<void(const PeakSearch &)> changed) { m_changed = std::move(changed); }
    PeakSearch search() const;
    // The lines of the latest search. The table takes them at most a few times a second, so that
    // it can be read and its repainting does not slow the live spectrum, and at once when
    // `now` (the operator changed the search or opened the list).
    void showPeaks(const std::vector<PeakMeasurement> &peaks, const SeriesView &series, bool now = false);
    // The table as tab-separated text, as "Copy" puts it on the clipboard.
    QString tableText() const;

    QComboBox *cbPeakThreshold = nullptr;       // height above baseline, or fraction of the highest point
    QDoubleSpinBox *spnPeakThreshold = nullptr;
    QDoubleSpinBox *spnPeakSeparation = nullptr;
    QTableView *tblPeaks = nullptr;
    QPushButton *btnCopyPeaks = nullptr;
    QPushButton *btnSavePeaks = nullptr;
    QLabel *lblPeakCount = nullptr;   // how many lines the table holds

    // Asks for a file and writes the table as CSV; false when cancelled or not written (the
    // operator is told why).
    bool savePeaks();

private:
    std::function<void(const PeakSearch &)> m_changed;
    void showPending();

    PeakTableModel *m_peaks = nullptr;
    std::vector<PeakMeasurement> m_pending;
    std::size_t m_pendingFirstPixel = 0;
    QTimer *m_tableDue = nullptr;   // runs while the table rests after a refresh
};
