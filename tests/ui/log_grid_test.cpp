// The rows behind the grids, and the log grid of the resend and deletion windows as the user
// meets it: its look, the blank row of an empty log, the keyboard, and which record a selected
// row stands for after records were removed.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/send_log.h"
#include "platform/data_dir.h"
#include "platform/texts.h"
#include "ui/deletion_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/real_send.h"
#include "ui/resend_dialog.h"
#include "ui/sjis_table_model.h"

namespace {

using platform::texts;
using uitest::Dir;
using uitest::S;

QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

std::string Record(const std::string& date, const std::string& name, const std::string& recipient) {
    return date + "," + name + "," + recipient + ",\\out,,0,127.0.0.1,1,fern,0420,/www,10";
}

// The grid's rows as shown, one text per cell joined by "|".
std::vector<QString> Shown(const QTableView* grid) {
    std::vector<QString> rows;
    const QAbstractItemModel* model = grid->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        rows.push_back(cells.join('|'));
    }
    return rows;
}

// The file names of the log's records, in list order.
std::vector<QString> LoggedNames(app::MainScreen& screen) {
    std::vector<QString> names;
    for (const std::string& line : screen.LogList().lines())
        names.push_back(ui::ToQt(app::ParseLogRecord(line).LoggedFileName));
    return names;
}

std::vector<QString> NameColumn(const QTableView* grid) {
    std::vector<QString> names;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        names.push_back(grid->model()->index(r, 1).data().toString());
    return names;
}

// Runs a window's run() with body acting inside its modal loop; body must close it.
template <class Dialog>
int RunWith(Dialog& dialog, const std::function<void()>& body) {
    QTimer::singleShot(0, &dialog, body);
    return dialog.run();
}

TEST(SjisTableModel, CellsShowAsScreenTextInTheirRowsAndColumns) {
    ui::SjisTableModel model({QStringLiteral("a"), QStringLiteral("b")}, nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 2);

    // Three cells: the second row's missing cell reads as empty.
    model.SetCells({S("報告"), "x", "y"});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data(), U(u8"報告"));
    EXPECT_EQ(model.index(0, 0).data(Qt::EditRole), U(u8"報告"));
    EXPECT_FALSE(model.index(0, 0).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.index(0, 1).data(), QStringLiteral("x"));
    EXPECT_EQ(model.index(1, 0).data(), QStringLiteral("y"));
    EXPECT_EQ(model.index(1, 1).data(), QString());
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.data(QModelIndex()).isValid());
    EXPECT_EQ(model.Cell(7, 0), "");
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal), QStringLiteral("b"));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    struct Pair {
        std::string left, right;
    };
    model.SetRows(std::vector<Pair>{{"1", "2"}, {"3", S("田中")}}, &Pair::right, &Pair::left);
    QTableView view;
    view.setModel(&model);
    EXPECT_EQ(Shown(&view), (std::vector<QString>{"2|1", U(u8"田中|3")}));
}

TEST(LogGrid, AnEmptyLogShowsOneBlankRowUnderTheHeader) {
    Dir data;
    ui::MainWindow window(data.path());
    ui::ResendDialog dialog(window.Screen(), &window);
    QTableView* grid = dialog.Grid();
    const int result = RunWith(dialog, [&] {
        EXPECT_EQ(Shown(grid), std::vector<QString>{"||"});
        const QAbstractItemModel* model = grid->model();
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), ui::ToQt(texts().GridDate));
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), ui::ToQt(texts().GridFileName));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), ui::ToQt(texts().GridRecipient));
        EXPECT_TRUE(grid->horizontalHeader()->isVisible());
        EXPECT_FALSE(grid->verticalHeader()->isVisible());
        EXPECT_GE(grid->columnWidth(0), 60);
        EXPECT_EQ(grid->columnWidth(1), 100);
        EXPECT_EQ(grid->columnWidth(2), 200);
        EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(grid->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(grid->accessibleName(), U(u8"送信履歴"));
        dialog.SelectButton()->click();  // the blank row chooses nothing
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(window.Screen().State().ResendMode);
}

// A long log: the rows follow the list, and the keys reach its last record.
TEST(LogGrid, ResendFromTheEndOfALongLogByKeys) {
    Dir data;
    std::vector<std::string> log;
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.zip", i);
        log.push_back(Record("02/11/05", name, S("営業部")));
    }
    log.back() = Record("99/12/31", S("最後.txt"), S("山田"));
    platform::WriteLines(data.path() / "Log.dat", log);
    ui::MainWindow window(data.path());
    ui::ResendDialog dialog(window.Screen(), &window);
    QTableView* grid = dialog.Grid();
    std::vector<QString> shown;
    const int result = RunWith(dialog, [&] {
        shown = Shown(grid);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Return);  // the grid passes Enter to "選択"
    });
    ASSERT_EQ(shown.size(), 3000u);
    EXPECT_EQ(shown.front(), U(u8"02/11/05|f00000.zip|営業部"));
    EXPECT_EQ(shown.back(), U(u8"99/12/31|最後.txt|山田"));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(window.Screen().State().ResendMode);
    EXPECT_EQ(window.FileText(), S("最後.txt"));
}

// After each removal the grid shows the list again and a selected row stands for the record
// now in that place.
TEST(LogGrid, DeletionSelectionFollowsTheListAfterRemovals) {
    Dir data;
    platform::WriteLines(data.path() / "Log.dat",
                         {Record("01/01/01", "a.txt", "A"), Record("01/01/02", "b.txt", "B"),
                          Record("01/01/03", "c.txt", "C"), Record("01/01/04", "d.txt", "D")});
    ui::MainWindow window(data.path());
    app::MainScreen& screen = window.Screen();
    ui::DeletionDialog dialog(screen, &window);
    QTableView* grid = dialog.Grid();
    struct Step {
        int downs;  // Down presses from the first row
        std::vector<QString> left;
    } const steps[] = {
        {1, {"a.txt", "c.txt", "d.txt"}},
        {2, {"a.txt", "c.txt"}},
        {0, {"c.txt"}},
        {0, {}},
    };
    RunWith(dialog, [&] {
        for (const Step& step : steps) {
            EXPECT_EQ(dialog.SelectedRow(), 1) << "a refilled grid starts on its first row";
            for (int i = 0; i < step.downs; ++i) QTest::keyClick(grid, Qt::Key_Down);
            EXPECT_EQ(dialog.SelectedRow(), step.downs + 1);
            dialog.RemoveButton()->click();
            EXPECT_EQ(LoggedNames(screen), step.left);
            const std::vector<QString> names = NameColumn(grid);
            EXPECT_EQ(names, step.left.empty() ? std::vector<QString>{QString()} : step.left);
        }
        dialog.ExitButton()->click();
    });
}

}  // namespace
