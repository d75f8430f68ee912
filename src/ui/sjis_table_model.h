#pragma once
// The read-only rows behind the grids and the selectors: cells kept as the program holds them
// (Shift_JIS), turned into screen text only when a view asks for a cell. A view draws the few
// dozen cells it shows, so filling it costs no conversion per row and no object per cell.
#include <QAbstractTableModel>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class SjisTableModel : public QAbstractTableModel {
public:
    // One column per header (an empty text for a column without one).
    SjisTableModel(QStringList headers, QObject* parent);

    // Replaces every row: the cells row after row, columnCount() to a row.
    void SetCells(std::vector<std::string> cells);
    // Replaces every row with one row per element, a cell per member in column order.
    template <class Row, class... Members>
    void SetRows(std::vector<Row> rows, Members... members) {
        std::vector<std::string> cells;
        cells.reserve(rows.size() * sizeof...(Members));
        for (Row& row : rows) (cells.push_back(std::move(row.*members)), ...);
        SetCells(std::move(cells));
    }
    // The cell as held; empty outside the rows.
    const std::string& Cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList headers_;
    std::vector<std::string> cells_;
};

}  // namespace ui
