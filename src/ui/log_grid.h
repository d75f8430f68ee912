#pragma once
// The three-column log grid of the resend and deletion windows: a table view over the grid rows
// of the send log, so a log of any length opens at once and scrolls as a short one does.
#include <vector>

#include "app/send_log.h"

class QTableView;
class QWidget;

namespace ui {

QTableView* MakeLogGrid(QWidget* parent);
// Shows rows (moved in, never copied cell by cell) and selects the first.
void FillGridRows(QTableView* grid, std::vector<app::LogGridRow> rows);
// 1 for the first data row, 0 when nothing is selected (the header counts as row 0).
int SelectedGridRow(const QTableView* grid);

}  // namespace ui
