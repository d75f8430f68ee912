/*
 * Keeps a read-only table as one flat row-major vector of strings. The column count comes from the
 * header list, and the row count is the cell count divided by it. Cell finds a cell at row times
 * columnCount plus column. A held string goes through ToQt only when a view asks for that cell in
 * the display or edit role.
 */
#include "ui/sjis_table_model.h"

#include "ui/qt_text.h"

namespace ui {

SjisTableModel::SjisTableModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

void SjisTableModel::SetCells(std::vector<std::string> cells) {
    // The reset bracket makes attached views drop their indexes and cached rows before the vector
    // changes size under them.
    beginResetModel();
    cells_ = std::move(cells);
    // A short last row is completed rather than read past.
    const auto columns = static_cast<std::size_t>(columnCount());
    // With 3 columns and 7 cells, 7 % 3 is 1, so the vector grows to 7 + 3 - 1 = 9 and the last
    // row gets two empty cells. With no columns the modulo is skipped, which avoids a division by
    // zero.
    if (columns > 0 && cells_.size() % columns != 0)
        cells_.resize(cells_.size() + columns - cells_.size() % columns);
    endResetModel();
}

const std::string& SjisTableModel::Cell(int row, int column) const {
    // A function-local static, so the reference returned for an out-of-range cell outlives the
    // call.
    static const std::string none;
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return none;
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columnCount()) +
                  static_cast<std::size_t>(column)];
}

int SjisTableModel::rowCount(const QModelIndex& parent) const {
    // With no headers there are no columns, so no rows are reported, and the division below never
    // divides by zero.
    if (parent.isValid() || headers_.isEmpty()) return 0;
    return static_cast<int>(cells_.size() / static_cast<std::size_t>(headers_.size()));
}

int SjisTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant SjisTableModel::data(const QModelIndex& index, int role) const {
    // An editable selector reads its items (and completes typed text) in the edit role.
    if (!index.isValid() || index.model() != this ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return ToQt(Cell(index.row(), index.column()));
}

QVariant SjisTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size())
        return {};
    return headers_[section];
}

Qt::ItemFlags SjisTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace ui
