// The peak list's table keeps the operator's place while it is refreshed with more or fewer lines.
#include "peak_table_model.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Refreshes a peak table model under a live selection and checks that row 1 stays selected while
// the values change beneath it. The helper builds lines whose top is 10, 20, 30 and so on, so a
// row's pixel can be computed from its position. A model reset would clear the selection, so
// setPeaks has to add and remove rows instead.
std::vector<PeakMeasurement> linesAt(std::vector<double> centroids)
{
    std::vector<PeakMeasurement> lines;
    for (std::size_t i = 0; i < centroids.size(); ++i) {
        PeakMeasurement line;
        line.found = true;
        line.top = 10 * (i + 1);
        line.centroid = centroids[i];
        line.width = 0.5;
        line.height = 1000.0 + double(i);
        lines.push_back(line);
    }
    return lines;
}

TEST(PeakTableModel, RefreshesKeepTheSelectedRowAndShowTheNewValues)
{
    PeakTableModel model;
    QItemSelectionModel selection(&model);
    model.setPeaks(linesAt({404.66, 435.83, 546.07}), 100);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // From 3 rows the table grows to 5, shrinks to 2 and then stays at 2; row 1 exists throughout.
    const struct {
        std::vector<double> centroids;
        int rows;
    } refreshes[] = {{{404.70, 435.90, 546.00, 577.00, 579.10}, 5}, {{404.60, 435.80}, 2}, {{404.60, 435.80}, 2}};
    for (const auto &refresh : refreshes) {
        model.setPeaks(linesAt(refresh.centroids), 100);
        ASSERT_EQ(model.rowCount(), refresh.rows);
        EXPECT_TRUE(selection.isRowSelected(1, QModelIndex()));
        EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString::number(refresh.centroids[1], 'f', 2));
        // Column 3 adds the start pixel 100 to the line's top: the last of 5 rows shows 100 + 50 =
        // 150.
        EXPECT_EQ(model.data(model.index(refresh.rows - 1, 3)).toString(), QString::number(100 + 10 * refresh.rows));
    }
    model.setPeaks({}, 100);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(selection.hasSelection());
}

}  // namespace
