/*
 * Shows the sender profiles as a two-column grid (name and mark) beside a column of buttons, each
 * acting on the profile store held by the main screen. "New" and "Modify" refill one editor dialog
 * and open it with open(), which returns at once; when the editor is accepted, the grid is
 * redrawn. "Duplicate", "Delete" and "Standard" run through WithMessages, which shows the store's
 * messages and errors over this window and then redraws. The grid is reread each time the window
 * is shown. However the window closes, done asks the main screen to refresh its profiles.
 */
#include "ui/profile_list_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "platform/texts.h"
#include "settings/profile_connections.h"
#include "ui/profile_editor_dialog.h"
#include "ui/qt_text.h"
#include "ui/settings_screen_util.h"
#include "ui/sjis_table_model.h"

namespace ui {

namespace {

// The accessible name is the button's own converted label.
QPushButton* Button(const std::string& sjis, QWidget* parent) {
    auto* button = new QPushButton(ToQt(sjis), parent);
    button->setAccessibleName(button->text());
    return button;
}

}  // namespace

ProfileListDialog::ProfileListDialog(app::MainScreen& screen, QWidget* parent)
    : QDialog(parent), screen_(screen) {
    const auto& t = platform::texts();
    setWindowTitle(ToQt(t.ProfileListCaption));
    setAccessibleName(windowTitle());

    grid_ = new QTableView(this);
    rows_ = new SjisTableModel({QString(), QString()}, grid_);
    grid_->setModel(rows_);
    grid_->setAccessibleName(ToQt(t.ProfileGridName));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setColumnWidth(0, 150);
    grid_->setColumnWidth(1, 99);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move in it
    // The minimum width is the two column widths plus 4 pixels, 150 + 99 + 4 = 253.
    grid_->setMinimumWidth(150 + 99 + 4);

    new_ = Button(t.NewButton, this);
    modify_ = Button(t.ModifyButton, this);
    duplicate_ = Button(t.DuplicateButton, this);
    delete_ = Button(t.DeleteButton, this);
    standard_ = Button(t.StandardButton, this);
    close_ = Button(t.CloseButton, this);
    modify_->setDefault(true);  // Enter on the list opens the selected profile
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {new_, modify_, duplicate_, delete_, standard_, close_})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    // One editor, created once, serves both "New" and "Modify"; each is refilled before it is
    // opened.
    editor_ = new ProfileEditorDialog(screen_, this);

    connect(new_, &QPushButton::clicked, this, &ProfileListDialog::NewProfile);
    connect(modify_, &QPushButton::clicked, this, &ProfileListDialog::ModifyProfile);
    connect(duplicate_, &QPushButton::clicked, this, &ProfileListDialog::DuplicateProfile);
    connect(delete_, &QPushButton::clicked, this, &ProfileListDialog::DeleteProfile);
    connect(standard_, &QPushButton::clicked, this, &ProfileListDialog::SetStandardProfile);
    connect(close_, &QPushButton::clicked, this, &ProfileListDialog::accept);
    // A saved profile changes the list; a cancelled visit changes nothing.
    connect(editor_, &QDialog::accepted, this, &ProfileListDialog::Redraw);
}

int ProfileListDialog::run() { return exec(); }

void ProfileListDialog::showEvent(QShowEvent* e) {
    // Read each time the window opens (only then), so it shows the list as it is now.
    Redraw();
    QDialog::showEvent(e);
}

// With no current index the row is -1, which max turns into 0, so the buttons then act on the
// first row.
int ProfileListDialog::SelectedRow() const { return std::max(grid_->currentIndex().row(), 0); }

void ProfileListDialog::SelectRow(int row) { grid_->setCurrentIndex(rows_->index(row, 0)); }

void ProfileListDialog::Redraw() {
    // The row is -1 when nothing was current, and clamp below turns it into 0.
    const int keep = grid_->currentIndex().row();
    rows_->SetRows(screen_.Profiles().GridRows(), &settings::ProfileGridRow::Name,
                   &settings::ProfileGridRow::Mark);
    // This keeps the selection in range when rows disappear: with row 4 selected and 3 rows left,
    // row 2 is selected.
    SelectRow(std::clamp(keep, 0, rows_->rowCount() - 1));
}

template <class Operation>
void ProfileListDialog::WithMessages(Operation op) {
    settings::ProfileStore& store = screen_.Profiles();
    // exchange installs a handler that shows each store message as a notice and returns the old
    // handler, which is put back below.
    auto previous =
        std::exchange(store.OnMessage, [this](const std::string& text) { ShowNotice(this, text); });
    try {
        op(store);
    } catch (const std::exception& e) {
        // A failing operation shows its error text instead of propagating out of the slot.
        ShowNotice(this, app::MainScreen::ErrorText(e));
    }
    // The old handler is restored on both the normal path and the caught path.
    store.OnMessage = std::move(previous);
    // The grid is redrawn after success and failure alike, so it always shows what the store now
    // holds.
    Redraw();
}

void ProfileListDialog::NewProfile() {
    editor_->FillNew();
    editor_->open();
}

void ProfileListDialog::ModifyProfile() {
    const settings::ProfileStore& store = screen_.Profiles();
    // With no profiles there is no line to edit, so the editor is not opened.
    if (store.empty()) return;
    const auto pos = static_cast<std::size_t>(SelectedRow());
    const std::string name = store.NameAt(pos);
    // The editor shows the prevailing line of that name (the last one), which replaces
    // the line of the selected row on "OK".
    const auto found = store.FindProfileIndex(name);
    // If no line carries that name, nothing is opened.
    if (!found) return;
    editor_->FillModify(pos, store.Lines().at(*found), name);
    editor_->open();
}

void ProfileListDialog::DuplicateProfile() {
    // The position is read before the store changes, so the operation acts on the row the user
    // selected.
    const auto pos = static_cast<std::size_t>(SelectedRow());
    WithMessages([this, pos](settings::ProfileStore& store) {
        settings::DuplicateProfileWithConnection(store, screen_.Connections(), pos);
    });
}

void ProfileListDialog::DeleteProfile() {
    const auto pos = static_cast<std::size_t>(SelectedRow());
    WithMessages([this, pos](settings::ProfileStore& store) {
        settings::DeleteProfileWithConnection(store, screen_.Connections(), pos);
    });
}

void ProfileListDialog::SetStandardProfile() {
    const auto pos = static_cast<std::size_t>(SelectedRow());
    WithMessages([pos](settings::ProfileStore& store) { store.SetStandardProfile(pos); });
}

void ProfileListDialog::done(int result) {
    // The base done ends exec and hides the dialog first. Because accept, reject and the close box
    // all pass through done, the refresh follows every way of leaving.
    QDialog::done(result);
    // Sender selector, standard profile and its texts, as at start.
    try {
        screen_.RefreshProfiles();
    } catch (const std::exception& e) {
        // This window is already hidden, so the notice goes over the parent when there is one.
        ShowNotice(parentWidget() ? parentWidget() : this, app::MainScreen::ErrorText(e));
    }
}

}  // namespace ui
