// "Peak list": the lines found on the spectrum shown, with the search's thresholds, in a small
// window beside the main window that can be copied from. Filled at the screen's pace by the
// main window, only while it is open.
#pragma once

#include "peak_finder.h"

#include <QDialog>

#include <functional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QTableWidget;
struct SeriesView;

class PeakListWindow : public QDialog {
public:
    explicit PeakListWindow(QWidget *parent = nullptr);

    // Called when the operator changes a threshold.
    void setSearchChanged(std::function<void(const PeakSearch &)> changed) { m_changed = std::move(changed); }
    PeakSearch search() const;
    void showPeaks(const std::vector<PeakMeasurement> &peaks, const SeriesView &series);
    // The table as tab-separated text, as "Copy" puts it on the clipboard.
    QString tableText() const { return m_text; }

    QComboBox *cbPeakThreshold = nullptr;       // height above baseline, or fraction of the highest point
    QDoubleSpinBox *spnPeakThreshold = nullptr;
    QDoubleSpinBox *spnPeakSeparation = nullptr;
    QTableWidget *tblPeaks = nullptr;
    QPushButton *btnCopyPeaks = nullptr;

private:
    std::function<void(const PeakSearch &)> m_changed;
    QString m_text;
};
