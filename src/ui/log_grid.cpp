#include "ui/log_grid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

#include "platform/texts.h"
#include "ui/qt_text.h"
#include "ui/sjis_table_model.h"

namespace ui {

QTableView* MakeLogGrid(QWidget* parent) {
    const auto& t = platform::texts();
    auto* grid = new QTableView(parent);
    grid->setModel(
        new SjisTableModel({ToQt(t.GridDate), ToQt(t.GridFileName), ToQt(t.GridRecipient)}, grid));
    grid->setAccessibleName(ToQt(t.LogGridName));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move in it
    grid->verticalHeader()->setVisible(false);
    // Every row has the same fixed height, so placing a row never measures the others.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(15);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // 60 px fits a date only in small fonts; the date column grows so a date stays whole.
    const int dateWidth =
        std::max(60, grid->fontMetrics().horizontalAdvance(QStringLiteral("88/88/88")) + 12);
    grid->setColumnWidth(0, dateWidth);
    grid->setColumnWidth(1, 100);
    grid->setColumnWidth(2, 200);
    grid->setFixedWidth(306 + dateWidth + grid->verticalScrollBar()->sizeHint().width() + 4);
    return grid;
}

void FillGridRows(QTableView* grid, std::vector<app::LogGridRow> rows) {
    const bool any = !rows.empty();
    static_cast<SjisTableModel*>(grid->model())
        ->SetRows(std::move(rows), &app::LogGridRow::Date, &app::LogGridRow::FileName,
                  &app::LogGridRow::Recipient);
    if (any) grid->selectRow(0);
}

int SelectedGridRow(const QTableView* grid) {
    const auto selected = grid->selectionModel()->selectedRows();
    if (selected.isEmpty()) return 0;
    return selected.first().row() + 1;
}

}  // namespace ui
