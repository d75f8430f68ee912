/*
 * Shows the address list from screen_.Addresses() in a two-column grid of name and mail address,
 * read again each time the window is shown. New and Modify fill one shared AddressEntryDialog and
 * open it window-modal without blocking; when that dialog is accepted, the grid is redrawn. Delete
 * removes the selected row and redraws the grid. However the window closes, done refreshes the
 * main screen's recipient selector.
 */
#include "ui/address_list_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/texts.h"
#include "ui/address_entry_dialog.h"
#include "ui/qt_text.h"
#include "ui/settings_screen_util.h"
#include "ui/sjis_table_model.h"

namespace ui {

namespace {

QPushButton* Button(const std::string& sjis, QWidget* parent) {
    auto* button = new QPushButton(ToQt(sjis), parent);
    // The accessible name repeats the button's label text for screen readers.
    button->setAccessibleName(button->text());
    return button;
}

}  // namespace

AddressListDialog::AddressListDialog(app::MainScreen& screen, QWidget* parent)
    : QDialog(parent), screen_(screen) {
    const auto& t = platform::texts();
    setWindowTitle(ToQt(t.AddressListCaption));
    setAccessibleName(windowTitle());

    grid_ = new QTableView(this);
    rows_ = new SjisTableModel({ToQt(t.MailNameLabel), ToQt(t.MailAddressLabel)}, grid_);
    grid_->setModel(rows_);
    grid_->setAccessibleName(ToQt(t.AddressGridName));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setColumnWidth(0, 100);
    grid_->setColumnWidth(1, 160);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move in it
    // Wide enough for both column widths set above plus 4 pixels.
    grid_->setMinimumSize(100 + 160 + 4, 200);

    new_ = Button(t.NewButton, this);
    modify_ = Button(t.ModifyButton, this);
    delete_ = Button(t.DeleteButton, this);
    close_ = Button(t.CloseButton, this);
    modify_->setDefault(true);  // Enter on the list opens the selected entry
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {new_, modify_, delete_, close_}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    // Created once and reused for every New and Modify; each of them fills it before opening it.
    entry_ = new AddressEntryDialog(screen_, this);

    connect(new_, &QPushButton::clicked, this, &AddressListDialog::NewEntry);
    connect(modify_, &QPushButton::clicked, this, &AddressListDialog::ModifyEntry);
    connect(delete_, &QPushButton::clicked, this, &AddressListDialog::DeleteEntry);
    connect(close_, &QPushButton::clicked, this, &AddressListDialog::accept);
    // The grid is redrawn only after an entry is accepted; a cancelled entry leaves it as it is.
    connect(entry_, &QDialog::accepted, this, &AddressListDialog::Redraw);
}

int AddressListDialog::run() { return exec(); }

void AddressListDialog::showEvent(QShowEvent* e) {
    // Read each time the window opens (only then), so it shows the list as it is now.
    Redraw();
    QDialog::showEvent(e);
}

// With no current row (-1), the first row counts as selected.
int AddressListDialog::SelectedRow() const { return std::max(grid_->currentIndex().row(), 0); }

void AddressListDialog::SelectRow(int row) { grid_->setCurrentIndex(rows_->index(row, 0)); }

void AddressListDialog::Redraw() {
    // The current row is kept across the reload and pulled back into range: row 5, after the list
    // shrinks to 3 rows, becomes row 2.
    const int keep = grid_->currentIndex().row();
    rows_->SetRows(screen_.Addresses().GridRows(), &settings::AddressGridRow::Name,
                   &settings::AddressGridRow::Address);
    SelectRow(std::clamp(keep, 0, rows_->rowCount() - 1));
}

void AddressListDialog::NewEntry() {
    entry_->FillNew();
    entry_->open();
}

void AddressListDialog::ModifyEntry() {
    // Both Modify and Delete return at once on an empty list, where SelectedRow would still give
    // 0.
    if (screen_.Addresses().empty()) return;
    entry_->FillModify(static_cast<std::size_t>(SelectedRow()));
    entry_->open();
}

void AddressListDialog::DeleteEntry() {
    if (screen_.Addresses().empty()) return;
    screen_.Addresses().Delete(static_cast<std::size_t>(SelectedRow()));
    Redraw();
}

void AddressListDialog::done(int result) {
    QDialog::done(result);
    // done runs for both accept and reject, so the recipient selector is refilled however the
    // dialog ends, after any change made to the list.
    screen_.FillRecipientSelector();
}

}  // namespace ui
