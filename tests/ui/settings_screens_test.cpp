// The settings screens driven on the offscreen platform against a main screen whose window is
// a recording view, in a temporary data directory.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_screen.h"
#include "app/recording_view.h"
#include "app/temp_dir.h"
#include "platform/screen_text.h"
#include "platform/texts.h"
#include "settings/profile_store.h"
#include "ui/address_entry_dialog.h"
#include "ui/address_list_dialog.h"
#include "ui/connection_tab.h"
#include "ui/environment_dialog.h"
#include "ui/profile_editor_dialog.h"
#include "ui/profile_list_dialog.h"
#include "ui/qt_text.h"
#include "ui/template_editor_dialog.h"

namespace {

using platform::texts;

// Each line gets a CRLF after it, the last one included, so {"a", "b"} becomes "a\r\nb\r\n" and an
// empty vector becomes an empty string.
std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// Every field except the name, host, fixed flag and directory is a constant. Two calls with the
// same arguments therefore build equal profiles, and a test can rebuild the exact line it expects
// the store to hold. Example: Profile("Home") has FtpHost "ftp.Home", DirectoryFixed "0" and an
// empty SendDirectory. PopAuth is "0" and the POP server, account and password are left at their
// defaults.
settings::TSenderProfile Profile(const std::string& name, const std::string& fixed = "0",
                                 const std::string& directory = "") {
    settings::TSenderProfile p;
    p.Name = name;
    p.FtpHost = "ftp." + name;
    p.HostStartFolder = "/www";
    p.FtpUserId = "user";
    p.FtpPassword = "secret";
    p.WwwAddress = "http://www.example/";
    p.MailName = "Sender";
    p.MailAddress = "me@example";
    p.ReplyAddress = "reply@example";
    p.SmtpServer = "smtp.example";
    p.PopAuth = "0";
    p.DirectoryFixed = fixed;
    p.SendDirectory = directory;
    return p;
}

// The stored text form of Profile(...), as settings::FormatProfileLine writes it. The tests use it
// both to fill User.Inf and to compare against Store().Lines().
std::string Line(const std::string& name, const std::string& fixed = "0",
                 const std::string& directory = "") {
    return settings::FormatProfileLine(Profile(name, fixed, directory));
}

// What the grid shows in a cell, as assistive software and the painter read it.
std::string CellText(QTableView* grid, int row, int column) {
    // data() with no role argument reads the display role. The result goes back through ui::FromQt
    // so the comparison is made in std::string.
    return ui::FromQt(grid->model()->index(row, column).data().toString());
}

// Counts model rows, not drawn rows. After the last entry is deleted, the list dialogs still
// report one blank row here, as the tests below expect.
int Rows(QTableView* grid) { return grid->model()->rowCount(); }

std::string HeaderText(QTableView* grid, int column) {
    // Header data comes from the model, so it can be read even when the header widget is hidden,
    // as it is in the profile list.
    return ui::FromQt(grid->model()->headerData(column, Qt::Horizontal).toString());
}

// Text of the message box shown over owner, which is then closed; empty when none shows.
std::string TakeNotice(QWidget* owner) {
    // Only direct children are searched, so each test passes the dialog that owns the box, for
    // example the editor rather than the list. Boxes that are already hidden are skipped. Only the
    // first visible box is read and closed, so a second call right after finds nothing and returns
    // "".
    for (QMessageBox* box : owner->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly)) {
        if (!box->isVisible()) continue;
        std::string text = ui::FromQt(box->text());
        // Closing the box means the next call does not read the same notice again.
        box->close();
        return text;
    }
    return {};
}

// Makes the window inactive and then active again.
void Reactivate(QWidget* window) {
    // A second, temporary window takes activation away from the window. It is destroyed when the
    // function returns.
    QWidget other;
    other.show();
    other.activateWindow();
    // Events are processed after each switch, so the window receives the deactivation before it is
    // activated again. Each change reaches it as a separate event.
    QApplication::processEvents();
    window->activateWindow();
    QApplication::processEvents();
}

// Each test gets a fresh temporary directory, a view that records what the main screen shows, and
// a main screen built by Start. Members are destroyed in reverse order of declaration: mainWindow
// goes first, then screen, while the view it was built with and the directory still exist. Dialogs
// are locals in the test bodies and are gone before any of these.
class SettingsScreens : public ::testing::Test {
protected:
    apptest::TempDir dir;
    apptest::RecordingView view;
    // Null until Start runs. Every test calls Start before using screen, Store or Names.
    std::unique_ptr<app::MainScreen> screen;
    QWidget mainWindow;  // stands in for the main screen the dialogs are modal over

    // Data files as given (nothing written for an empty argument), then start-up.
    void Start(const std::vector<std::string>& profiles = {}, const std::string& standard = "",
               const std::vector<std::string>& addresses = {}, const std::string& ftp = "") {
        // Files are written only when data is given. Start() with no arguments therefore leaves
        // the profile and address files absent and starts from empty stores.
        if (!profiles.empty()) dir.Write("User.Inf", Join(profiles));
        if (!addresses.empty()) dir.Write("Adress.dat", Join(addresses));
        // Defult.ini is always written. Its [USER] key names the standard profile (an empty value
        // when standard is ""). ftp is appended raw after it, so a test can add a whole section,
        // such as "[FTP]\r\nR1=0\r\n...".
        dir.Write("Defult.ini", "[USER]\r\nDefaultAdress=" + standard + "\r\n" + ftp);
        screen = std::make_unique<app::MainScreen>(view, dir.path());
        screen->StartUp();
        ASSERT_TRUE(view.messages.empty());
        mainWindow.show();
    }

    // Valid only after Start, since it goes through screen.
    settings::ProfileStore& Store() { return screen->Profiles(); }
    // The names in store order, which is also the row order of the profile grid.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < Store().size(); ++i) names.push_back(Store().NameAt(i));
        return names;
    }
};

// ---- profile list ----

TEST_F(SettingsScreens, ProfileListShowsRowsWithStandardMarkAndIsModal) {
    // Office is the standard profile, so only its row carries the mark in column 1. Home's cell
    // there is "". The header is hidden and both columns have fixed widths.
    Start({Line("Home"), Line("Office")}, "Office");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    EXPECT_EQ(QApplication::activeModalWidget(), &list);
    EXPECT_EQ(ui::FromQt(list.windowTitle()), texts().ProfileListCaption);

    QTableView* grid = list.Grid();
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_EQ(grid->columnWidth(0), 150);
    EXPECT_EQ(grid->columnWidth(1), 99);
    ASSERT_EQ(Rows(grid), 2);
    EXPECT_EQ(CellText(grid, 0, 0), "Home");
    EXPECT_EQ(CellText(grid, 0, 1), "");
    EXPECT_EQ(CellText(grid, 1, 0), "Office");
    EXPECT_EQ(CellText(grid, 1, 1), texts().StandardMark);

    // The editor is modal over the list.
    list.NewButton()->click();
    // The list owns one editor and reuses it for New and Modify. After Cancel, modality goes back
    // to the list.
    EXPECT_EQ(QApplication::activeModalWidget(), list.Editor());
    list.Editor()->CancelButton()->click();
    EXPECT_EQ(QApplication::activeModalWidget(), &list);
}

TEST_F(SettingsScreens, DuplicateCopiesLineAndFilesAndDeleteRemovesThem) {
    // The header and footer files are named after the profile and exist before start-up, so the
    // duplicate has files to copy.
    dir.Write("Office.hed", "head\r\n");
    dir.Write("Office.fot", "foot\r\n");
    Start({Line("Office")}, "Office");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();

    list.SelectRow(0);
    list.DuplicateButton()->click();
    // The copy's name is CopyPrefix in front of the original name. On disk its files are named by
    // platform::SjisToUtf8 of that name, so file names are built from that conversion, not from
    // the stored bytes directly.
    const std::string copy = texts().CopyPrefix + "Office";
    const std::string copyFile = platform::SjisToUtf8(copy);
    ASSERT_EQ(Names(), (std::vector<std::string>{"Office", copy}));
    // The name is the first field, so the copy's line is the original line with only the prefix
    // added in front.
    EXPECT_EQ(Store().Lines().at(1), texts().CopyPrefix + Line("Office"));
    EXPECT_EQ(CellText(list.Grid(), 1, 0), copy);
    EXPECT_EQ(dir.Read(copyFile + ".hed"), "head\r\n");
    EXPECT_EQ(dir.Read(copyFile + ".fot"), "foot\r\n");
    // A successful duplicate shows no message.
    EXPECT_EQ(TakeNotice(&list), "");

    // Deleting the copy removes only its own .hed and .fot. Office.hed, which it was copied from,
    // stays.
    list.SelectRow(1);
    list.DeleteButton()->click();
    EXPECT_EQ(Names(), std::vector<std::string>{"Office"});
    EXPECT_EQ(Rows(list.Grid()), 1);
    EXPECT_FALSE(dir.Exists(copyFile + ".hed"));
    EXPECT_FALSE(dir.Exists(copyFile + ".fot"));
    EXPECT_TRUE(dir.Exists("Office.hed"));
}

TEST_F(SettingsScreens, StandardButtonMovesMarkAndCloseSelectsIt) {
    Start({Line("Alpha"), Line("Beta")}, "Alpha");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    // Row 1 is Beta. The Standard button moves the mark at once, both in the store and in the
    // grid's column 1.
    list.SelectRow(1);
    list.StandardButton()->click();
    EXPECT_EQ(Store().StandardName(), "Beta");
    EXPECT_EQ(CellText(list.Grid(), 0, 1), "");
    EXPECT_EQ(CellText(list.Grid(), 1, 1), texts().StandardMark);

    // Closing hands the standard name to the main screen. It becomes the current profile and the
    // text shown in the sender selector.
    list.CloseButton()->click();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(view.SenderText(), "Beta");
    EXPECT_EQ(screen->State().CurrentProfile.Name, "Beta");
}

TEST_F(SettingsScreens, DeletingStandardThenLastProfileRefreshesMainOnEveryClose) {
    // Beta is the standard profile and has a fixed directory "\data". Alpha has the changeable
    // default.
    Start({Line("Alpha"), Line("Beta", "1", "\\data")}, "Beta");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.SelectRow(1);
    list.DeleteButton()->click();
    EXPECT_EQ(Store().StandardName(), "Beta");  // the name stays, no row carries the mark
    EXPECT_EQ(CellText(list.Grid(), 0, 1), "");
    list.close();  // the window's close box refreshes like "閉じる"
    // On close the selector holds only Alpha and selects it. Alpha's DirectoryFixed is "0", so the
    // directory field becomes "\" and is not fixed.
    EXPECT_EQ(view.senderItems, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(view.SenderText(), "Alpha");
    EXPECT_EQ(view.directoryText, "\\");
    EXPECT_FALSE(view.directoryFixed);

    // The second delete empties the store, and the grid keeps a single blank row instead of none.
    list.open();
    list.SelectRow(0);
    list.DeleteButton()->click();
    ASSERT_EQ(Rows(list.Grid()), 1);  // one empty row
    EXPECT_EQ(CellText(list.Grid(), 0, 0), "");
    // Operations on the empty list do nothing.
    for (QPushButton* b :
         {list.ModifyButton(), list.DuplicateButton(), list.DeleteButton(), list.StandardButton()})
        b->click();
    // The clicks above on Modify, Duplicate, Delete and Standard must all be no-ops: the store
    // stays empty and the editor never opens.
    EXPECT_TRUE(Store().empty());
    EXPECT_FALSE(list.Editor()->isVisible());

    // run() shows the screen modally until it is closed.
    QTimer::singleShot(0, &list, [&list] { list.CloseButton()->click(); });
    // run() blocks in its own modal loop. The zero-delay timer queued before it fires inside that
    // loop and clicks Close, which ends run(). Without the timer the test would never get past
    // this line.
    list.run();
    // With no profiles left, the selector shows the NotRegistered text alone and the main screen's
    // header is empty.
    EXPECT_EQ(view.senderItems, std::vector<std::string>{texts().NotRegistered});
    EXPECT_TRUE(view.header.empty());
}

TEST_F(SettingsScreens, RenameMovesHeaderAndFooterAndCarriesStandardName) {
    dir.Write("Old.hed", "h\r\n");
    dir.Write("Old.fot", "f\r\n");
    // Old is the standard profile and has a fixed directory "\d", so a rename must carry both the
    // standard name and the directory.
    Start({Line("Old", "1", "\\d")}, "Old");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.SelectRow(0);
    list.ModifyButton()->click();
    ui::ProfileEditorDialog* editor = list.Editor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(ui::FromQt(editor->windowTitle()), texts().ModifyEntryCaption);
    EXPECT_EQ(editor->NameField()->text(), "Old");
    EXPECT_EQ(editor->FtpPasswordField()->text(), "secret");  // decoded

    // Renaming through OK moves Old.hed and Old.fot to New.hed and New.fot, and rewrites the line
    // with only the name changed.
    editor->NameField()->setText("New");
    editor->OkButton()->click();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(TakeNotice(&list), "");
    // The expected line is built from the same Profile arguments with only the name swapped, so
    // any other field that changed would show up as a mismatch.
    settings::TSenderProfile renamed = Profile("Old", "1", "\\d");
    renamed.Name = "New";
    EXPECT_EQ(Store().Lines().lines(),
              std::vector<std::string>{settings::FormatProfileLine(renamed)});
    EXPECT_EQ(Store().StandardName(), "New");
    EXPECT_EQ(dir.Read("New.hed"), "h\r\n");
    EXPECT_EQ(dir.Read("New.fot"), "f\r\n");
    EXPECT_FALSE(dir.Exists("Old.hed"));
    EXPECT_FALSE(dir.Exists("Old.fot"));
    EXPECT_EQ(CellText(list.Grid(), 0, 0), "New");
    EXPECT_EQ(CellText(list.Grid(), 0, 1), texts().StandardMark);
    // The fixed directory reached the main screen's field.
    EXPECT_EQ(view.directoryText, "\\d");
}

TEST_F(SettingsScreens, RenameOntoExistingHeaderReportsAndKeepsOldFile) {
    dir.Write("A.hed", "a\r\n");
    dir.Write("B.hed", "b\r\n");
    Start({Line("A")}, "A");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    // No row is selected explicitly. The single row is the one modified, as the stored name B
    // below shows.
    list.ModifyButton()->click();
    list.Editor()->NameField()->setText("B");
    list.Editor()->OkButton()->click();
    // B.hed already exists, so moving A.hed onto it fails. The notice text is compared literally.
    EXPECT_EQ(TakeNotice(&list), "Error renaming file!");
    EXPECT_EQ(Names(), std::vector<std::string>{"B"});  // the save went on
    // Neither header file changes: A.hed keeps its content and B.hed is not overwritten.
    EXPECT_EQ(dir.Read("A.hed"), "a\r\n");
    EXPECT_EQ(dir.Read("B.hed"), "b\r\n");
}

TEST_F(SettingsScreens, CancelledRenameChangesNothing) {
    dir.Write("A.hed", "a\r\n");
    Start({Line("A")}, "A");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.ModifyButton()->click();
    list.Editor()->NameField()->setText("B");
    // Cancel drops the typed name. The line, the standard name and the files stay as they were,
    // and B.hed is never created.
    list.Editor()->CancelButton()->click();
    EXPECT_EQ(Store().Lines().lines(), std::vector<std::string>{Line("A")});
    EXPECT_EQ(Store().StandardName(), "A");
    EXPECT_TRUE(dir.Exists("A.hed"));
    EXPECT_FALSE(dir.Exists("B.hed"));
}

// ---- profile editor ----

TEST_F(SettingsScreens, EditorRefusesUnusableNamesAndCommasWithMessage) {
    // Started with no data, so every case can check that the store is still empty after a refused
    // OK.
    Start();
    const auto& t = texts();
    // Each case sets the name and, when field is not null, one more field through a pointer to one
    // of the editor's accessor members. It then expects this exact notice. A comma notice is
    // CommaInField followed by that field's label.
    struct Case {
        const char* what;
        QString name;
        QLineEdit* (ui::ProfileEditorDialog::*field)() const;
        QString value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"slash", "a/b", nullptr, {}, t.InvalidProfileName},
        {"backslash", "..\\x", nullptr, {}, t.InvalidProfileName},
        {"control character", "a\tb", nullptr, {}, t.InvalidProfileName},
        {"empty", "", nullptr, {}, t.InvalidProfileName},
        {"dot dot", "..", nullptr, {}, t.InvalidProfileName},
        {"comma in name", "a,b", nullptr, {}, t.CommaInField + t.ProfileNameLabel},
        {"comma in host", "ok", &ui::ProfileEditorDialog::FtpHostField, "h,x",
         t.CommaInField + t.FtpHostLabel},
        {"comma in mail name", "ok", &ui::ProfileEditorDialog::MailNameField, "x,y",
         t.CommaInField + t.MailNameLabel},
        {"comma in POP account", "ok", &ui::ProfileEditorDialog::PopAccountField, "p,q",
         t.CommaInField + t.PopAccountLabel},
        {"no Shift_JIS form", "ok", &ui::ProfileEditorDialog::SmtpServerField,
         QString::fromUtf8("\xF0\x9F\x98\x80"), t.NotShiftJisText},
    };
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    // Each case opens a fresh New editor. The refused OK leaves it open and the store empty, and
    // Cancel then closes it so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.NewButton()->click();
        ui::ProfileEditorDialog* editor = list.Editor();
        editor->NameField()->setText(c.name);
        // ->* calls the accessor stored in the case on this editor, which yields the field to
        // fill.
        if (c.field) (editor->*c.field)()->setText(c.value);
        editor->OkButton()->click();
        EXPECT_EQ(TakeNotice(editor), c.message);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_TRUE(Store().empty());
        editor->CancelButton()->click();
    }

    // A "," in the send directory (the last field) is stored whole.
    list.NewButton()->click();
    // The Fixed choice is picked so the directory field is enabled while the comma text is typed
    // into it.
    list.Editor()->NameField()->setText("ok");
    list.Editor()->FixedButton()->click();
    list.Editor()->SendDirectoryField()->setText("a,b");
    list.Editor()->OkButton()->click();
    EXPECT_EQ(TakeNotice(list.Editor()), "");
    ASSERT_TRUE(Store().FindProfile("ok"));
    EXPECT_EQ(Store().FindProfile("ok")->SendDirectory, "a,b");
}

TEST_F(SettingsScreens, EditorDependentControlsAndWhatOkStores) {
    // An older-layout line (13 ",") with a POP account and password that serve nothing.
    const std::string older = "Old,h,/s,u," + settings::EncodePassword("pw") +
                              ",w,n,m,r,smtp,acct," + settings::EncodePassword("pp") + ",0,";
    Start({older}, "Old");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    ui::ProfileEditorDialog* e = list.Editor();
    // The palette's Button colour is the Base colour a disabled field shows, so each disabled
    // field is compared with it.
    const QColor grey = QApplication::palette().color(QPalette::Button);

    list.ModifyButton()->click();
    EXPECT_FALSE(e->PopAuthBox()->isChecked());
    for (QLineEdit* f : {e->Pop3ServerField(), e->PopAccountField(), e->PopPasswordField()}) {
        EXPECT_EQ(f->text(), "");
        EXPECT_FALSE(f->isEnabled());
        EXPECT_EQ(f->palette().color(QPalette::Base), grey);
    }
    EXPECT_FALSE(e->PopShowPasswordBox()->isEnabled());
    EXPECT_TRUE(e->ChangeableButton()->isChecked());
    EXPECT_FALSE(e->SendDirectoryField()->isEnabled());
    // Ticking show-password switches the FTP password to normal echo.
    e->FtpShowPasswordBox()->setChecked(true);
    EXPECT_EQ(e->FtpPasswordField()->echoMode(), QLineEdit::Normal);
    // Whenever the editor becomes active, "FTP設定" is in front.
    e->Tabs()->setCurrentIndex(1);
    // The editor loses and regains activation. On regaining it, the tab index goes back to 0 even
    // though tab 1 was chosen.
    Reactivate(e);
    EXPECT_EQ(e->Tabs()->currentIndex(), 0);
    e->CancelButton()->click();

    // "新規" after "修正": empty fields, new caption, the show-password tick kept.
    list.NewButton()->click();
    // New after Modify clears the fields and sets the new caption. The FTP show-password tick
    // survives, so the FTP password shows plainly while the POP password stays masked with '*'.
    EXPECT_EQ(ui::FromQt(e->windowTitle()), texts().NewEntryCaption);
    EXPECT_EQ(e->NameField()->text(), "");
    EXPECT_EQ(e->FtpHostField()->text(), "");
    EXPECT_EQ(e->FtpPasswordField()->text(), "");
    EXPECT_TRUE(e->FtpShowPasswordBox()->isChecked());
    EXPECT_EQ(e->FtpPasswordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(e->PopPasswordField()->echoMode(), QLineEdit::Password);
    // The mask character is asked of the field's style, not of the field itself.
    EXPECT_EQ(e->PopPasswordField()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                        nullptr, e->PopPasswordField()),
              '*');

    // Ticking POP enables its fields; unticking disables them but keeps the text.
    e->NameField()->setText("Kept");
    // Ticking POP enables its fields. The values typed afterwards are kept after the untick at
    // 405, while the fields are disabled.
    e->PopAuthBox()->click();
    EXPECT_TRUE(e->Pop3ServerField()->isEnabled());
    EXPECT_TRUE(e->PopShowPasswordBox()->isEnabled());
    EXPECT_NE(e->Pop3ServerField()->palette().color(QPalette::Base), grey);
    e->Pop3ServerField()->setText("pop");
    e->PopAccountField()->setText("acc");
    e->PopPasswordField()->setText("pw");
    e->PopAuthBox()->click();
    EXPECT_FALSE(e->Pop3ServerField()->isEnabled());
    // "変更不可" enables the directory field, "変更可" greys it; its text is stored either way.
    e->FixedButton()->click();
    // Fixed enables the directory field. Changeable then disables and greys it but keeps "\x".
    EXPECT_TRUE(e->SendDirectoryField()->isEnabled());
    e->SendDirectoryField()->setText("\\x");
    e->ChangeableButton()->click();
    EXPECT_FALSE(e->SendDirectoryField()->isEnabled());
    EXPECT_EQ(e->SendDirectoryField()->palette().color(QPalette::Base), grey);
    // OK stores even the text of disabled fields: PopAuth "0" with pop/acc/pw, and DirectoryFixed
    // "0" with "\x".
    e->OkButton()->click();
    EXPECT_FALSE(e->isVisible());
    const auto kept = Store().FindProfile("Kept");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->PopAuth, "0");
    EXPECT_EQ(kept->Pop3Server, "pop");
    EXPECT_EQ(kept->PopAccount, "acc");
    EXPECT_EQ(kept->PopPassword, "pw");
    EXPECT_EQ(kept->DirectoryFixed, "0");
    EXPECT_EQ(kept->SendDirectory, "\\x");
}

TEST_F(SettingsScreens, FirstSavedProfileBecomesStandardAndFixedDirectoryReachesMain) {
    Start();
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.NewButton()->click();
    ui::ProfileEditorDialog* e = list.Editor();
    // The name is converted with platform::Sjis and passed to the field through ui::ToQt.
    // StandardName is compared with the converted form.
    const std::string name = platform::Sjis(u8"本社");
    e->NameField()->setText(ui::ToQt(name));
    e->FixedButton()->click();
    e->SendDirectoryField()->setText("\\data");
    e->OkButton()->click();
    // The first profile saved into an empty store becomes the standard profile.
    EXPECT_EQ(Store().StandardName(), name);
    // The selector still shows "未登録", so only the editor set the directory field.
    EXPECT_EQ(view.directoryText, "\\data");
    // Closing the list refreshes the main screen: the selector shows the new name and the
    // directory field is fixed.
    list.close();
    EXPECT_EQ(view.SenderText(), name);
    EXPECT_TRUE(view.directoryFixed);
}

// ---- tab "接続" ----

// Every connection setting of the tab: shown from the profile's entry, kept on "Cancel",
// stored under the saved name on "OK" (a rename carries it), duplicated and deleted with the
// profile; a standard port is offered for a chosen security unless a port of one's own stands.
TEST_F(SettingsScreens, ConnectionTabStoresOnOkKeepsOnCancelAndFollowsTheProfile) {
    // Connect.dat holds tab-separated lines. This P line for Office gives an FTP port of 2121,
    // explicit FTP security and a fingerprint, and leaves everything else at its defaults.
    dir.Write("Connect.dat",
              "P\tOffice\tftp.port=2121\tftp.security=explicit"
              "\tftp.fingerprint=AB:CD\r\n");
    Start({Line("Office")}, "Office");
    // A snapshot of Office's settings, compared after Cancel to show that nothing was stored.
    const settings::TConnectionSettings before = screen->Connections().ForProfile("Office");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    ui::ProfileEditorDialog* e = list.Editor();
    ui::ConnectionTab* c = e->Connection();
    // The connection tab is at index 2 of the editor's tabs.
    EXPECT_EQ(ui::FromQt(e->Tabs()->tabText(2)), texts().ConnectionTab);

    // The same edits run twice, once ending in Cancel and once in OK. Each run reopens through
    // Modify, which refills the tab from the stored settings. The first checks inside can only
    // pass again on the second run if Cancel stored nothing.
    auto change = [&] {
        list.SelectRow(0);
        list.ModifyButton()->click();
        // Index 1 stands for explicit security. Judging by the expected values below, index 2 is
        // implicit.
        EXPECT_EQ(c->FtpSecurityBox()->currentIndex(), 1);
        EXPECT_EQ(c->FtpPortField()->text(), "2121");
        EXPECT_EQ(c->FtpFingerprintField()->text(), "AB:CD");
        EXPECT_EQ(c->SmtpPortField()->text(), "25");
        EXPECT_FALSE(c->SmtpUserField()->isEnabled());
        c->FtpSecurityBox()->setCurrentIndex(2);  // implicit: 2121 is the user's own
        EXPECT_EQ(c->FtpPortField()->text(), "2121");
        c->FtpNamesBox()->setCurrentIndex(1);
        c->SmtpSecurityBox()->setCurrentIndex(1);  // STARTTLS offers 587 over the standard 25
        EXPECT_EQ(c->SmtpPortField()->text(), "587");
        // Ticking SMTP authentication enables the user field.
        c->SmtpAuthBox()->click();
        EXPECT_TRUE(c->SmtpUserField()->isEnabled());
        // Log-in in clear is told while it is the choice.
        EXPECT_TRUE(c->SmtpInClearWarning()->isHidden());
        // With authentication ticked, security index 0 shows the in-clear warning, and going back
        // to index 1 hides it. The port is 587 again after this round trip.
        c->SmtpSecurityBox()->setCurrentIndex(0);
        EXPECT_FALSE(c->SmtpInClearWarning()->isHidden());
        c->SmtpSecurityBox()->setCurrentIndex(1);
        EXPECT_TRUE(c->SmtpInClearWarning()->isHidden());
        EXPECT_EQ(c->SmtpPortField()->text(), "587");
        c->SmtpUserField()->setText("taro");
        c->SmtpPasswordField()->setText("pw");
        // Implicit POP security offers 995.
        c->PopSecurityBox()->setCurrentIndex(2);
        EXPECT_EQ(c->PopPortField()->text(), "995");
        // Forget clears the fingerprint and then disables itself, because nothing is left to
        // forget.
        ASSERT_TRUE(c->FtpForgetButton()->isEnabled());
        c->FtpForgetButton()->click();
        EXPECT_EQ(c->FtpFingerprintField()->text(), "");
        EXPECT_FALSE(c->FtpForgetButton()->isEnabled());
    };
    change();
    e->CancelButton()->click();
    // After Cancel, the stored value equals the snapshot, fingerprint included.
    EXPECT_EQ(screen->Connections().ForProfile("Office"), before);

    change();
    // A port that is none keeps the screen open on the tab.
    c->PopPortField()->setText("0");
    // Port 0 is refused: the editor stays open with the connection tab in front. The notice only
    // has to contain InvalidConnectionPort, so it is searched with find.
    e->OkButton()->click();
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->Tabs()->currentWidget(), c);
    EXPECT_NE(TakeNotice(e).find(texts().InvalidConnectionPort), std::string::npos);
    c->PopPortField()->setText("995");
    // The rename goes through the same OK, so the settings are stored under Branch and Office's
    // entry reads as default afterwards.
    e->NameField()->setText("Branch");
    e->OkButton()->click();
    ASSERT_FALSE(e->isVisible());
    // Members not set here keep their defaults. The fingerprint counts among them, because Forget
    // cleared it.
    settings::TConnectionSettings expected;
    expected.FtpPort = 2121;
    expected.FtpSecurity = settings::TSecurity::Implicit;
    expected.FtpNames = settings::TNameRule::Automatic;
    expected.SmtpPort = 587;
    expected.SmtpSecurity = settings::TSecurity::Explicit;
    expected.SmtpAuth = true;
    expected.SmtpUser = "taro";
    expected.SmtpPassword = "pw";
    expected.PopPort = 995;
    expected.PopSecurity = settings::TSecurity::Implicit;
    EXPECT_EQ(screen->Connections().ForProfile("Branch"), expected);
    EXPECT_EQ(screen->Connections().ForProfile("Office"), settings::TConnectionSettings{});

    // Duplicate copies the connection settings to the CopyPrefix name.
    list.SelectRow(0);
    list.DuplicateButton()->click();
    const std::string copy = texts().CopyPrefix + "Branch";
    EXPECT_EQ(screen->Connections().ForProfile(copy), expected);
    // The row is looked up by name, so the test does not assume where the copy was placed.
    // Deleting Branch drops its settings while the copy keeps its own.
    list.SelectRow(static_cast<int>(*Store().FindProfileIndex("Branch")));
    list.DeleteButton()->click();
    EXPECT_EQ(screen->Connections().ForProfile("Branch"), settings::TConnectionSettings{});
    EXPECT_EQ(screen->Connections().ForProfile(copy), expected);
}

// The described tabs keep their size: the new tab never widens or heightens the editor.
TEST_F(SettingsScreens, ConnectionTabLeavesTheEditorSizeAlone) {
    Start();
    ui::ProfileListDialog list(*screen, &mainWindow);
    ui::ProfileEditorDialog* e = list.Editor();
    // The size hint is taken with the connection tab present, and the tab is then removed. Equal
    // hints mean the other tabs alone set the size. The list is never opened for this check.
    const QSize with = e->sizeHint();
    e->Tabs()->removeTab(2);
    EXPECT_EQ(e->sizeHint(), with);
}

// The groups repeat their labels; a screen reader tells the fields apart by their names.
TEST_F(SettingsScreens, ConnectionTabNamesEachFieldWithItsProtocol) {
    Start();
    ui::ProfileListDialog list(*screen, &mainWindow);
    ui::ConnectionTab* c = list.Editor()->Connection();
    // Each expected name is the protocol prefix followed by the shared label text. The forget
    // button adds the button text after the fingerprint label.
    const std::vector<std::pair<QWidget*, std::string>> fields = {
        {c->FtpSecurityBox(), "FTP" + texts().SecurityLabel},
        {c->FtpPortField(), "FTP" + texts().PortLabel},
        {c->SmtpSecurityBox(), "SMTP" + texts().SecurityLabel},
        {c->SmtpPortField(), "SMTP" + texts().PortLabel},
        {c->PopSecurityBox(), "POP3" + texts().SecurityLabel},
        {c->PopPortField(), "POP3" + texts().PortLabel},
        {c->PopFingerprintField(), "POP3" + texts().FingerprintLabel},
        {c->SmtpForgetButton(),
         "SMTP" + texts().FingerprintLabel + texts().ForgetFingerprintButton},
    };
    for (const auto& [field, name] : fields) EXPECT_EQ(ui::FromQt(field->accessibleName()), name);
    // Beyond the listed fields, every tab-focusable named widget of the tab must have a name that
    // no other has.
    std::set<QString> names;
    for (QWidget* w : c->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->accessibleName().isEmpty()) continue;
        bool inBox = false;  // a box's own list carries the box's name
        // Every ancestor is walked, so any widget nested under a combo box, such as its popup
        // list, is skipped.
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            inBox = inBox || qobject_cast<QComboBox*>(p);
        if (inBox) continue;
        // insert's second member is false for a name already seen. The streamed name identifies
        // the duplicate.
        EXPECT_TRUE(names.insert(w->accessibleName()).second) << w->accessibleName().toStdString();
    }
    // There must be at least as many distinct names as fields checked above.
    EXPECT_GE(names.size(), fields.size());
}

// ---- header/footer template editor ----

TEST_F(SettingsScreens, TemplateEditorCreatesFileWithPlaceholderAndOkCancel) {
    Start({Line("Office")}, "Office");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.ModifyButton()->click();
    ui::ProfileEditorDialog* e = list.Editor();
    ui::TemplateEditorDialog* t = e->TemplateEditor();

    // Tab 1 holds the header and footer buttons. After the template editor's OK, the editor is
    // back on tab 0.
    e->Tabs()->setCurrentIndex(1);
    e->HeaderButton()->click();
    ASSERT_TRUE(t->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), t);
    EXPECT_EQ(ui::FromQt(t->windowTitle()), texts().HeaderEditCaption);
    // Opening the template editor creates the header file at once, still empty.
    EXPECT_EQ(dir.Read("Office.hed"), "");  // created at once
    // The area shows the placeholder followed by a newline. OK writes the same text with CRLF.
    EXPECT_EQ(ui::FromQt(t->Area()->toPlainText()), texts().HeaderPlaceholder + "\n");
    t->OkButton()->click();
    EXPECT_EQ(dir.Read("Office.hed"), texts().HeaderPlaceholder + "\r\n");
    EXPECT_EQ(e->Tabs()->currentIndex(), 0);  // back on "FTP設定"

    e->FooterButton()->click();
    EXPECT_EQ(ui::FromQt(t->windowTitle()), texts().FooterEditCaption);
    EXPECT_EQ(ui::FromQt(t->Area()->toPlainText()), texts().FooterPlaceholder + "\n");
    // Cancel writes nothing, so the footer file stays as created: empty.
    t->CancelButton()->click();
    EXPECT_EQ(dir.Read("Office.fot"), "");

    // Saved even though the profile editor is then cancelled.
    e->CancelButton()->click();
    // The header file was written by the template editor's own OK, so cancelling the profile
    // editor does not remove it.
    EXPECT_TRUE(dir.Exists("Office.hed"));
}

TEST_F(SettingsScreens, TemplateEditorRewritesLinesWithCrLfAndAddsNothing) {
    // The footer file mixes CRLF and a bare LF. The area shows plain newlines, and OK writes every
    // line back with CRLF.
    dir.Write("P.fot", "one\r\ntwo\nthree\r\n");
    Start({Line("P")}, "P");
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    list.ModifyButton()->click();
    ui::ProfileEditorDialog* e = list.Editor();
    ui::TemplateEditorDialog* t = e->TemplateEditor();

    e->FooterButton()->click();
    EXPECT_EQ(t->Area()->toPlainText(), "one\ntwo\nthree\n");
    t->OkButton()->click();
    EXPECT_EQ(dir.Read("P.fot"), "one\r\ntwo\r\nthree\r\n");

    e->FooterButton()->click();
    t->Area()->setPlainText("x\ny");  // last line typed without a line break
    t->OkButton()->click();
    // A last line without a break stays without one: "x\ny" is written as "x\r\ny".
    EXPECT_EQ(dir.Read("P.fot"), "x\r\ny");

    // The typed name decides the file, even before the rename is saved.
    e->NameField()->setText("Q");
    // The footer file is named from the typed name, so Q.fot is created. Cancel leaves P.fot
    // unchanged.
    e->FooterButton()->click();
    EXPECT_TRUE(dir.Exists("Q.fot"));
    t->CancelButton()->click();
    EXPECT_EQ(dir.Read("P.fot"), "x\r\ny");
}

TEST_F(SettingsScreens, TemplateButtonsNeedAUsableName) {
    Start();
    // The editor is built directly, without a list. FillNew prepares an empty entry before open.
    ui::ProfileEditorDialog editor(*screen, &mainWindow);
    editor.FillNew();
    editor.open();
    editor.HeaderButton()->click();  // empty name: nothing happens
    EXPECT_FALSE(editor.TemplateEditor()->isVisible());
    EXPECT_EQ(TakeNotice(&editor), "");

    // A name that climbs out of the data directory is refused with InvalidProfileName, and the
    // template editor stays closed.
    editor.NameField()->setText("../outside");
    editor.FooterButton()->click();
    EXPECT_EQ(TakeNotice(&editor), texts().InvalidProfileName);
    EXPECT_FALSE(editor.TemplateEditor()->isVisible());
    // No file may appear in the parent of the data directory.
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "outside.fot"));
}

// ---- address book ----

TEST_F(SettingsScreens, AddressListAddModifyDeleteWithSelectorFollowing) {
    // Each address line is a name, a comma and an address.
    Start({}, "", {"Bob,bob@example"});
    ui::AddressListDialog list(*screen, &mainWindow);
    list.open();
    EXPECT_EQ(QApplication::activeModalWidget(), &list);
    QTableView* grid = list.Grid();
    EXPECT_EQ(HeaderText(grid, 0), texts().MailNameLabel);
    EXPECT_EQ(HeaderText(grid, 1), texts().MailAddressLabel);
    EXPECT_EQ(grid->columnWidth(0), 100);
    EXPECT_EQ(grid->columnWidth(1), 160);

    // After registering, Alice is in row 0 and Bob in row 1.
    list.NewButton()->click();
    ui::AddressEntryDialog* entry = list.Entry();
    EXPECT_EQ(QApplication::activeModalWidget(), entry);
    EXPECT_EQ(ui::FromQt(entry->windowTitle()), texts().NewEntryCaption);
    entry->NameField()->setText("Alice");
    entry->AddressField()->setText("alice@example,second");  // "," in the address is kept
    entry->RegisterButton()->click();
    EXPECT_FALSE(entry->isVisible());
    ASSERT_EQ(Rows(grid), 2);
    EXPECT_EQ(CellText(grid, 0, 0), "Alice");
    EXPECT_EQ(CellText(grid, 0, 1), "alice@example,second");

    list.SelectRow(1);
    list.ModifyButton()->click();
    EXPECT_EQ(ui::FromQt(entry->windowTitle()), texts().ModifyEntryCaption);
    EXPECT_EQ(entry->NameField()->text(), "Bob");
    EXPECT_EQ(entry->AddressField()->text(), "bob@example");
    entry->AddressField()->setText("bob@new");
    entry->RegisterButton()->click();
    // Modify changes only Bob's address cell.
    EXPECT_EQ(CellText(grid, 1, 1), "bob@new");

    list.SelectRow(0);
    list.DeleteButton()->click();
    ASSERT_EQ(Rows(grid), 1);
    EXPECT_EQ(CellText(grid, 0, 0), "Bob");

    // Closing rebuilds the recipient selector with entries of the form "name [address]" and
    // selects index 0.
    list.CloseButton()->click();
    EXPECT_EQ(view.recipientItems, std::vector<std::string>{"Bob [bob@new]"});
    EXPECT_EQ(view.recipientIndex, 0);

    list.open();
    // Delete with no explicit selection removes the only entry. The grid keeps one blank row, and
    // Modify then opens nothing.
    list.DeleteButton()->click();
    EXPECT_EQ(Rows(grid), 1);
    EXPECT_EQ(CellText(grid, 0, 0), "");
    list.ModifyButton()->click();  // empty book: nothing
    EXPECT_FALSE(entry->isVisible());
    list.close();
    // With the book empty, the selector shows the NotRegistered text alone.
    EXPECT_EQ(view.recipientItems, std::vector<std::string>{texts().NotRegistered});
}

TEST_F(SettingsScreens, AddressEntryRefusesCommaInNameAndCancelChangesNothing) {
    Start({}, "", {"Bob,bob@example"});
    ui::AddressListDialog list(*screen, &mainWindow);
    list.open();
    ui::AddressEntryDialog* entry = list.Entry();
    list.ModifyButton()->click();
    // A comma in the name is refused with CommaInField plus the person-name label, and the entry
    // stays open. Cancel leaves the stored line unchanged.
    entry->NameField()->setText("Bob, Jr.");
    entry->RegisterButton()->click();
    EXPECT_EQ(TakeNotice(entry), texts().CommaInField + texts().PersonNameLabel);
    EXPECT_TRUE(entry->isVisible());
    entry->CancelButton()->click();
    EXPECT_EQ(screen->Addresses().Lines().lines(), std::vector<std::string>{"Bob,bob@example"});
}

// ---- line breaks at every door ----

// Pastes text into a field as the user's Ctrl+V would.
void Paste(QLineEdit* field, const QString& text) {
    // The clipboard is set first, then the field gets focus and the cursor moves to the end. The
    // paste therefore appends to any text already there, such as "P0" in the name field.
    QApplication::clipboard()->setText(text);
    field->setFocus();
    field->end(false);
    field->paste();
}

// A pasted CR, LF or NUL would split the stored line (a profile losing its later fields, a
// bogus recipient after a restart). Every one-line field of the settings screens takes them
// out, so what is stored is the pasted text on one line.
TEST_F(SettingsScreens, PastedLineBreaksAndNulNeverReachTheStores) {
    Start();
    // The pasted text holds a CRLF, a NUL, a bare LF and a bare CR. Removing all four gives "a" +
    // "Bcc: b" + "c" + "d" + "e" = "aBcc: bcde".
    const QString hostile = QStringLiteral("a\r\nBcc: b") + QChar(0) + QStringLiteral("c\nd\re");
    const std::string clean = "aBcc: bcde";
    using Field = QLineEdit* (ui::ProfileEditorDialog::*)() const;
    // Each accessor is paired with the field index that ProfileField and kProfileFieldNames use.
    // Indices 10 and 14 have no line edit in this list.
    const std::pair<Field, std::size_t> profileFields[] = {
        {&ui::ProfileEditorDialog::NameField, 0},
        {&ui::ProfileEditorDialog::FtpHostField, 1},
        {&ui::ProfileEditorDialog::HostStartFolderField, 2},
        {&ui::ProfileEditorDialog::FtpUserIdField, 3},
        {&ui::ProfileEditorDialog::FtpPasswordField, 4},
        {&ui::ProfileEditorDialog::WwwAddressField, 5},
        {&ui::ProfileEditorDialog::MailNameField, 6},
        {&ui::ProfileEditorDialog::MailAddressField, 7},
        {&ui::ProfileEditorDialog::ReplyAddressField, 8},
        {&ui::ProfileEditorDialog::SmtpServerField, 9},
        {&ui::ProfileEditorDialog::Pop3ServerField, 11},
        {&ui::ProfileEditorDialog::PopAccountField, 12},
        {&ui::ProfileEditorDialog::PopPasswordField, 13},
        {&ui::ProfileEditorDialog::SendDirectoryField, 15},
    };
    ui::ProfileListDialog list(*screen, &mainWindow);
    list.open();
    ui::ProfileEditorDialog* editor = list.Editor();
    // Each round opens New, ticks POP and picks Fixed so every field is enabled, names the profile
    // "P<index>" and pastes into one field. For index 0 the paste appends to the name, so the
    // stored name becomes "P0aBcc: bcde". Every other profile is found as "P<index>".
    for (const auto& [field, index] : profileFields) {
        const std::string name = "P" + std::to_string(index);
        SCOPED_TRACE(settings::kProfileFieldNames[index]);
        list.NewButton()->click();
        editor->PopAuthBox()->setChecked(true);
        editor->FixedButton()->click();
        editor->NameField()->setText(QString::fromStdString(name));
        Paste((editor->*field)(), hostile);
        EXPECT_EQ(ui::FromQt((editor->*field)()->text()), index == 0 ? name + clean : clean);
        editor->OkButton()->click();
        EXPECT_EQ(TakeNotice(editor), "");
        const auto stored = Store().FindProfile(index == 0 ? name + clean : name);
        ASSERT_TRUE(stored);
        EXPECT_EQ(settings::ProfileField(*stored, index), index == 0 ? name + clean : clean);
    }
    list.close();

    ui::AddressListDialog addresses(*screen, &mainWindow);
    addresses.open();
    ui::AddressEntryDialog* entry = addresses.Entry();
    addresses.NewButton()->click();
    Paste(entry->NameField(), hostile);
    // The address loses only its CRLF. Everything else, colons and angle brackets included, is
    // kept, so the stored line is clean + "," + "x@exampleRCPT TO:<y@example>".
    Paste(entry->AddressField(), QStringLiteral("x@example\r\nRCPT TO:<y@example>"));
    entry->RegisterButton()->click();
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(screen->Addresses().Lines().lines(),
              std::vector<std::string>{clean + ",x@exampleRCPT TO:<y@example>"});
    addresses.close();

    ui::EnvironmentDialog environment(*screen, &mainWindow);
    // The dialog is used without Fill or open. Choosing the proxy enables its two fields.
    environment.ProxyButton()->click();
    Paste(environment.AddressField(), QStringLiteral("proxy.example\r\n"));
    // The port is set with setText and a trailing LF, and is still taken as 8021.
    environment.PortField()->setText(QStringLiteral("8021\n"));
    environment.OkButton()->click();
    EXPECT_EQ(screen->Environment().ProxyHost, "proxy.example");
    EXPECT_EQ(screen->Environment().ProxyPort, 8021);

    // Written back and read again, every profile and the entry are still one line each.
    ASSERT_TRUE(screen->SaveOnExit());
    app::MainScreen again(view, dir.path());
    again.StartUp();
    EXPECT_EQ(again.Profiles().size(), std::size(profileFields));
    EXPECT_EQ(again.Addresses().size(), 1u);
}

// ---- environment settings ----

TEST_F(SettingsScreens, EnvironmentChoicesTakeEffectAtOnceEvenAfterCancel) {
    Start();
    settings::TEnvironmentSettings& env = screen->Environment();
    ui::EnvironmentDialog dialog(*screen, &mainWindow);
    // Fill loads the controls from the environment before the dialog opens.
    dialog.Fill();
    dialog.open();
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_TRUE(dialog.NormalButton()->isChecked());
    EXPECT_TRUE(dialog.CreateButton()->isChecked());
    // By default Normal and Create are chosen, and the proxy fields are empty, disabled and grey.
    const QColor grey = QApplication::palette().color(QPalette::Button);
    for (QLineEdit* f : {dialog.AddressField(), dialog.PortField()}) {
        EXPECT_FALSE(f->isEnabled());
        EXPECT_EQ(f->text(), "");
        EXPECT_EQ(f->palette().color(QPalette::Base), grey);
    }

    // Radio choices are written into the environment at once, not on OK.
    dialog.ProxyButton()->click();
    EXPECT_TRUE(env.UseProxy);
    EXPECT_FALSE(env.NormalConnection);
    EXPECT_TRUE(dialog.AddressField()->isEnabled());
    // Enabling the proxy shows the stored port 0 as "0".
    EXPECT_EQ(dialog.PortField()->text(), "0");
    dialog.KeepButton()->click();
    EXPECT_TRUE(env.KeepMissingDirectory);
    EXPECT_FALSE(env.CreateMissingDirectory);
    dialog.AddressField()->setText("proxy.local");
    dialog.PortField()->setText("8021");
    // Cancel keeps the radio choices already made, but drops the typed address and port.
    dialog.CancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(env.UseProxy);
    EXPECT_TRUE(env.KeepMissingDirectory);
    EXPECT_EQ(env.ProxyHost, "");  // address and port wait for "OK"
    EXPECT_EQ(env.ProxyPort, 0);
    // Saving writes Defult.ini, which must contain these four key values.
    EXPECT_EQ(screen->SaveOnExit(), true);
    const std::string ini = dir.Read("Defult.ini");
    for (const char* key : {"R1=0", "R2=1", "R3=0", "R4=1"})
        EXPECT_NE(ini.find(key), std::string::npos) << key;
}

TEST_F(SettingsScreens, EnvironmentOkTakesProxyOnlyWithDecimalPort) {
    Start();
    settings::TEnvironmentSettings& env = screen->Environment();
    // The proxy is chosen and a host and port are set beforehand, so Fill shows them.
    env.SelectUseProxy();
    env.ProxyHost = "old.proxy";
    env.ProxyPort = 21;
    ui::EnvironmentDialog dialog(*screen, &mainWindow);
    dialog.Fill();
    dialog.open();
    EXPECT_EQ(dialog.AddressField()->text(), "old.proxy");
    EXPECT_EQ(dialog.PortField()->text(), "21");

    dialog.AddressField()->setText("new.proxy");
    // Each bad port is refused with InvalidPort, and the dialog stays open. The empty, letter,
    // hex, space and decimal-point cases are rejected, and so is "99999999999", which exceeds a
    // 32-bit int. The new host text is not taken either, so host and port are only accepted
    // together.
    for (const char* bad : {"", "abc", "80x", "0x50", " 80", "8.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        dialog.PortField()->setText(bad);
        dialog.OkButton()->click();
        EXPECT_EQ(TakeNotice(&dialog), texts().InvalidPort);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(env.ProxyHost, "old.proxy");
        EXPECT_EQ(env.ProxyPort, 21);
    }
    // A decimal port is accepted, and the host and port are stored together.
    dialog.PortField()->setText("8021");
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(env.ProxyHost, "new.proxy");
    EXPECT_EQ(env.ProxyPort, 8021);

    // With the normal connection chosen, "OK" leaves address and port as they were.
    dialog.Fill();
    dialog.open();
    // Choosing Normal clears the address shown and disables the port, but the stored host and port
    // stay.
    dialog.NormalButton()->click();
    EXPECT_EQ(dialog.AddressField()->text(), "");
    EXPECT_FALSE(dialog.PortField()->isEnabled());
    dialog.OkButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(env.UseProxy);
    EXPECT_EQ(env.ProxyHost, "new.proxy");
    EXPECT_EQ(env.ProxyPort, 8021);
}

// "パッシブモード" is taken by "OK" only, and written to Connect.dat at exit.
TEST_F(SettingsScreens, EnvironmentPassiveModeOkStoresCancelKeeps) {
    Start();
    ui::EnvironmentDialog dialog(*screen, &mainWindow);
    dialog.Fill();
    dialog.open();
    EXPECT_FALSE(dialog.PassiveBox()->isChecked());
    // The tick is dropped on Cancel. Passive mode lives in the connection settings, not in the
    // environment.
    dialog.PassiveBox()->click();
    dialog.CancelButton()->click();
    EXPECT_FALSE(screen->Connections().Passive());

    // Fill reloads from the connection settings, so the box is unticked again.
    dialog.Fill();
    dialog.open();
    EXPECT_FALSE(dialog.PassiveBox()->isChecked());
    dialog.PassiveBox()->click();
    dialog.OkButton()->click();
    EXPECT_TRUE(screen->Connections().Passive());
    // The OK result is written to Connect.dat as "passive=1", and a later Fill shows the tick.
    ASSERT_TRUE(screen->SaveOnExit());
    EXPECT_NE(dir.Read("Connect.dat").find("passive=1"), std::string::npos);
    dialog.Fill();
    EXPECT_TRUE(dialog.PassiveBox()->isChecked());
}

TEST_F(SettingsScreens, EnvironmentShowsBothMembersOffAsLoaded) {
    // The ftp argument supplies an [FTP] section with all four keys at 0.
    Start({}, "", {}, "[FTP]\r\nR1=0\r\nR2=0\r\nR3=0\r\nR4=0\r\n");
    ui::EnvironmentDialog dialog(*screen, &mainWindow);
    dialog.Fill();
    // Neither pair has a member checked, and the loaded flags stay all false. Nothing picks a
    // default choice.
    for (QRadioButton* b :
         {dialog.NormalButton(), dialog.ProxyButton(), dialog.CreateButton(), dialog.KeepButton()})
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    const auto& env = screen->Environment();
    EXPECT_FALSE(env.NormalConnection || env.UseProxy || env.CreateMissingDirectory ||
                 env.KeepMissingDirectory);
}

// ---- accessibility ----

TEST_F(SettingsScreens, EveryControlHasAnAccessibleName) {
    Start();
    ui::ProfileListDialog profileList(*screen, &mainWindow);
    ui::AddressListDialog addressList(*screen, &mainWindow);
    ui::EnvironmentDialog environment(*screen, &mainWindow);
    // The editors and the entry dialog are checked through their owners without being opened. Each
    // screen's own accessible name must be set.
    const std::vector<QWidget*> screens = {
        &profileList, profileList.Editor(), profileList.Editor()->TemplateEditor(),
        &addressList, addressList.Entry(),  &environment};
    for (QWidget* s : screens) {
        EXPECT_FALSE(s->accessibleName().isEmpty()) << s->metaObject()->className();
        int controls = 0;
        for (QWidget* w : s->findChildren<QWidget*>()) {
            // Only these widget kinds count as controls needing a name.
            const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                 qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QAbstractItemView*>(w) ||
                                 qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QGroupBox*>(w) ||
                                 qobject_cast<QTabWidget*>(w);
            // Parts Qt builds inside a grid or tab bar name themselves.
            bool inner = false;
            // The walk stops at the screen. Widgets inside item views, tab bars or nested dialogs
            // are skipped, since nested dialogs are checked as screens of their own.
            for (QWidget* p = w->parentWidget(); p && p != s; p = p->parentWidget())
                inner = inner || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QTabBar*>(p) ||
                        qobject_cast<QDialog*>(p);
            // A dialog found as a child is skipped for the same reason.
            if (!control || inner || qobject_cast<QDialog*>(w)) continue;
            ++controls;
            EXPECT_FALSE(w->accessibleName().isEmpty())
                << s->metaObject()->className() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
        }
        // Each screen must have at least one counted control, so an empty search cannot pass the
        // test.
        EXPECT_GT(controls, 0);
    }
}

}  // namespace
