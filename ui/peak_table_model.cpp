/*
 * Serves the peak list to a table view, one row per peak. setPeaks() replaces the stored peaks and
 * tells the view which rows were removed, added or changed. The view then calls data(), which
 * formats single cells from the stored peaks and the first pixel.
 */
#include "peak_table_model.h"

#include <algorithm>

namespace {

// The order here is the order on screen. ColumnCount must stay last, as it gives the number of
// columns.
enum Column { WavelengthColumn, WidthColumn, HeightColumn, PixelColumn, ColumnCount };

}  // namespace

PeakTableModel::PeakTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_locale.setNumberOptions(QLocale::OmitGroupSeparator);
}

// Going from 5 peaks to 3 removes rows 3 to 4 and then reports rows 0 to 2 as changed. Going from
// 3 to 5 inserts rows 3 to 4 and reports the same 0 to 2. The stored size must change between the
// begin and end calls, because rowCount() is taken from it.
void PeakTableModel::setPeaks(const std::vector<PeakMeasurement> &peaks, std::size_t firstPixel)
{
    // Rows come and go at the end and the rest change in place, rather than a reset, so that the
    // operator's selection and scrolling survive the refreshes.
    const int before = rowCount(), after = int(peaks.size());
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        m_peaks.resize(std::size_t(after));
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        m_peaks.insert(m_peaks.end(), peaks.begin() + before, peaks.end());
        endInsertRows();
    }
    m_peaks = peaks;
    m_firstPixel = firstPixel;
    const int changed = std::min(before, after);
    if (changed > 0)
        emit dataChanged(index(0, 0), index(changed - 1, ColumnCount - 1), {Qt::DisplayRole});
}

int PeakTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(m_peaks.size());
}

int PeakTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PeakTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    const PeakMeasurement &peak = m_peaks[std::size_t(index.row())];
    switch (index.column()) {
    case WavelengthColumn:
        return m_locale.toString(peak.centroid, 'f', 2);
    case WidthColumn:
        return peak.saturated ? QStringLiteral("saturated") : m_locale.toString(peak.width, 'f', 2);
    case HeightColumn:
        return m_locale.toString(peak.height, 'g', 5);
    case PixelColumn:
        // `top` counts from the start of the series, so with a first pixel of 100 a top of 7 shows
        // as 107.
        return QString::number(qulonglong(m_firstPixel + peak.top));
    default:
        return {};
    }
}

QVariant PeakTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case WavelengthColumn:
        return QStringLiteral("Wavelength (nm)");
    case WidthColumn:
        return QStringLiteral("FWHM (nm)");
    case HeightColumn:
        return QStringLiteral("Height");
    case PixelColumn:
        return QStringLiteral("Pixel");
    default:
        return {};
    }
}
