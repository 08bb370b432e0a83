// The peak list's rows, formatted only when the view asks for a cell: a noisy spectrum lists
// hundreds of lines, and the list is refreshed many times a second, yet only a screenful is seen.
#pragma once

#include "spectrum/peak_measure.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <cstddef>
#include <vector>

class PeakTableModel : public QAbstractTableModel {
public:
    explicit PeakTableModel(QObject *parent = nullptr);

    void setPeaks(const std::vector<PeakMeasurement> &peaks, std::size_t firstPixel);
    const std::vector<PeakMeasurement> &peaks() const { return m_peaks; }
    std::size_t firstPixel() const { return m_firstPixel; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<PeakMeasurement> m_peaks;
    std::size_t m_firstPixel = 0;
    QLocale m_locale;
};
