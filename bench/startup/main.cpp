// startup_bench [RUNS]: the main window's start -> window ready -> close, and the opening of the
// windows that list a data file, each in a fresh process on Qt's offscreen platform over a data
// folder generated for the run (sender profiles, an address book and a send log in their real
// formats and in the order the close writes them). Each figure is the best of RUNS runs
// (default 3). data_load_bench covers files whose lines are out of order.
//
// Start: "ready" runs from the fork to the first paint of the shown window; "window" is the part
// after the toolkit's own start (building the window, reading the files, filling the selectors,
// showing it); "close" is the close box's work (every file written and flushed). Beside them, over
// the file that grows: sort -f (read every line, order them ignoring case), cp, and dd with
// conv=fsync (a copy flushed to disk, as the close writes it).
// Windows: "open" runs from building the window to the first paint of its grid; "page" is one
// Page Down in the grid with its repaint; "end" is Ctrl+End with its repaint; "close" is its
// close button (the lists refill the main window's selectors).
//
//   startup_bench --window DIR START_NS         one start (what the child runs)
//   startup_bench --dialog KIND DIR             one window: resend, deletion, addresses, profiles
//   startup_bench --generate DIR PROFILES ADDRESSES RECORDS     only writes a data folder
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/send_log.h"
#include "bench_util.h"
#include "platform/data_dir.h"
#include "platform/sorted_line_list.h"
#include "platform/texts.h"
#include "settings/address_book.h"
#include "settings/profile_store.h"
#include "ui/address_list_dialog.h"
#include "ui/deletion_dialog.h"
#include "ui/main_window.h"
#include "ui/profile_list_dialog.h"
#include "ui/qt_text.h"
#include "ui/resend_dialog.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- the data folder ----

std::mt19937_64 rng(20021105);

std::string Word(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + rng() % 26);
    return s;
}

const std::string& Pick(const std::vector<std::string>& from) { return from[rng() % from.size()]; }

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const char8_t* n : {u8"山田", u8"佐藤", u8"鈴木", u8"高橋", u8"田中", u8"営業部",
                                 u8"ｶﾅ", u8"渡辺", u8"髙橋", u8"資料室"})
            v.push_back(platform::Sjis(n));
        return v;
    }();
    return names;
}

const std::vector<std::string>& FileStems() {
    static const std::vector<std::string> stems = [] {
        std::vector<std::string> v;
        for (const char8_t* n : {u8"報告", u8"見積書", u8"議事録", u8"report", u8"資料", u8"図面"})
            v.push_back(platform::Sjis(n));
        return v;
    }();
    return stems;
}

settings::TSenderProfile MakeProfile(std::size_t i) {
    settings::TSenderProfile p;
    p.Name = Names()[i % Names().size()] + std::to_string(i);
    p.FtpHost = "ftp" + std::to_string(i) + ".example.jp";
    p.HostStartFolder = "/pub/www";
    p.FtpUserId = Word(6);
    p.FtpPassword = Word(8);
    p.WwwAddress = "www.example.jp/~" + Word(5) + "/";
    p.MailName = Pick(Names());
    p.MailAddress = Word(6) + "@example.jp";
    p.ReplyAddress = p.MailAddress;
    p.SmtpServer = "smtp.example.jp";
    p.PopAuth = "0";
    p.Pop3Server = "pop.example.jp";
    p.PopAccount = Word(6);
    p.PopPassword = Word(8);
    p.DirectoryFixed = i % 2 ? "1" : "0";
    p.SendDirectory = "\\out";
    return p;
}

std::string MakeAddress(std::size_t i) {
    return settings::FormatAddressLine(
        {Pick(Names()) + std::to_string(i), Word(7) + std::to_string(i) + "@example.co.jp"});
}

std::string MakeRecord(std::size_t i) {
    std::tm day{};
    day.tm_year = 100 + static_cast<int>(rng() % 30);
    day.tm_mon = static_cast<int>(rng() % 12);
    day.tm_mday = 1 + static_cast<int>(rng() % 28);
    app::LogRecordSource s;
    s.FileName = Pick(FileStems()) + Word(4) + std::to_string(i) + ".zip";
    s.RecipientName = Pick(Names()) + std::to_string(rng() % 1000);
    s.DirectoryText = "\\out";
    s.FtpHost = "ftp.example.jp";
    s.FtpUserId = "user";
    s.FtpPassword = "secret";
    s.StartFolder = "/pub/www";
    s.FileSize = static_cast<std::int64_t>(rng() % 100000000);
    return app::MakeLogRecord(day, s);
}

// The lines in the order this program writes its files (the close writes every list sorted).
template <class Make>
std::vector<std::string> Lines(std::size_t count, Make make) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) lines.push_back(make(i));
    platform::SortedLineList list;
    list.Load(std::move(lines));
    return list.lines();
}

void Generate(const fs::path& dir, std::size_t profiles, std::size_t addresses,
              std::size_t records) {
    using platform::FileMode;
    fs::create_directories(dir);
    platform::WriteLines(
        dir / "User.Inf",
        Lines(profiles, [](std::size_t i) { return settings::FormatProfileLine(MakeProfile(i)); }),
        FileMode::OwnerOnly);
    const std::string standard = MakeProfile(0).Name;
    platform::WriteLines(dir / "Defult.ini", {"[USER]", "DefaultAdress=" + standard});
    platform::WriteLines(settings::HeaderPath(dir, standard),
                         {platform::Sjis(u8"いつもお世話になっております。")});
    platform::WriteLines(settings::FooterPath(dir, standard), {Pick(Names())});
    platform::WriteLines(dir / "Adress.dat", Lines(addresses, MakeAddress));
    platform::WriteLines(dir / "Log.dat", Lines(records, MakeRecord), FileMode::OwnerOnly);
}

// ---- what a child measures ----

// Runs act, then the event loop until a widget inside `inside` has been painted (and the rest of
// that paint pass with it).
void UntilPainted(QWidget* inside, const std::function<void()>& act) {
    struct Watch : QObject {
        QWidget* inside;
        bool seen = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->isWidgetType() &&
                (o == inside || inside->isAncestorOf(static_cast<QWidget*>(o))))
                seen = true;
            return false;
        }
    } watch;
    watch.inside = inside;
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { late = true; });
    limit.start(60000);
    qApp->installEventFilter(&watch);
    act();
    while (!watch.seen && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What the paint pass posted (the flush to the window) is part of being drawn.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watch);
    if (late) {
        std::fprintf(stderr, "no paint within a minute\n");
        std::exit(3);
    }
}

void Press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(to, &release);
}

// The time to open a selector's list and draw it.
double PopupSeconds(QComboBox* box) {
    const auto t0 = Clock::now();
    UntilPainted(box->view(), [box] { box->showPopup(); });
    const double opened = Seconds(Clock::now() - t0);
    box->hidePopup();
    return opened;
}

QComboBox* Selector(QWidget* window, const std::string& label) {
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->accessibleName() == ui::ToQt(label)) return box;
    }
    std::fprintf(stderr, "no selector %s\n", label.c_str());
    std::exit(3);
}

int WindowChild(int argc, char** argv, const fs::path& dir, std::int64_t startNs) {
    const Clock::time_point forked{std::chrono::nanoseconds(startNs)};
    QApplication app(argc, argv);
    const auto t1 = Clock::now();
    ui::MainWindow window(dir);
    UntilPainted(&window, [&] { window.show(); });
    const auto t2 = Clock::now();
    const double recipients = PopupSeconds(Selector(&window, platform::texts().RecipientLabel));
    const double senders = PopupSeconds(Selector(&window, platform::texts().SenderLabel));
    const auto t3 = Clock::now();
    window.close();
    const auto t4 = Clock::now();
    std::printf("%.6f %.6f %.6f %.6f %.6f\n", Seconds(t2 - forked), Seconds(t2 - t1),
                Seconds(t4 - t3), recipients, senders);
    return window.isVisible() ? 1 : 0;
}

// A window that lists a data file, built and ready to run.
struct Listing {
    std::unique_ptr<QDialog> dialog;
    QAbstractItemView* grid = nullptr;
    QAbstractButton* exit = nullptr;
    std::function<int()> run;
};

template <class Dialog>
Listing Build(app::MainScreen& screen, QWidget* parent, QPushButton* (Dialog::*exit)() const) {
    auto* d = new Dialog(screen, parent);
    return {std::unique_ptr<QDialog>(d), d->Grid(), (d->*exit)(), [d] { return d->run(); }};
}

int DialogChild(int argc, char** argv, const std::string& kind, const fs::path& dir) {
    QApplication app(argc, argv);
    ui::MainWindow window(dir);
    UntilPainted(&window, [&] { window.show(); });
    app::MainScreen& screen = window.Screen();

    const auto t0 = Clock::now();
    Listing w;
    if (kind == "resend")
        w = Build<ui::ResendDialog>(screen, &window, &ui::ResendDialog::ExitButton);
    else if (kind == "deletion")
        w = Build<ui::DeletionDialog>(screen, &window, &ui::DeletionDialog::ExitButton);
    else if (kind == "addresses")
        w = Build<ui::AddressListDialog>(screen, &window, &ui::AddressListDialog::CloseButton);
    else if (kind == "profiles")
        w = Build<ui::ProfileListDialog>(screen, &window, &ui::ProfileListDialog::CloseButton);
    else
        return 2;
    QAbstractItemView* grid = w.grid;
    double opened = 0, page = 0, end = 0;
    Clock::time_point closing;
    // Measured from inside the window's own modal loop, as the user meets it.
    QTimer::singleShot(0, w.dialog.get(), [&] {
        UntilPainted(grid->viewport(), [] {});
        opened = Seconds(Clock::now() - t0);
        grid->setFocus();
        constexpr int kPages = 40;
        const auto p0 = Clock::now();
        for (int i = 0; i < kPages; ++i) {
            Press(grid, Qt::Key_PageDown);
            grid->viewport()->repaint();
        }
        page = Seconds(Clock::now() - p0) / kPages;
        const auto e0 = Clock::now();
        Press(grid, Qt::Key_End, Qt::ControlModifier);
        grid->viewport()->repaint();
        end = Seconds(Clock::now() - e0);
        closing = Clock::now();
        w.exit->click();
    });
    w.run();
    const double closed = Seconds(Clock::now() - closing);
    std::printf("%.6f %.6f %.6f %.6f\n", opened, page, end, closed);
    return w.dialog->isVisible() ? 1 : 0;
}

// ---- the parent ----

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

// The best of runs of the child's printed figures; empty when a run failed.
std::vector<double> BestOf(int runs, const fs::path& pristine, const fs::path& work,
                           const std::function<std::vector<std::string>()>& argv) {
    std::vector<double> best;
    for (int r = 0; r < runs; ++r) {
        // Each run starts from the generated files (the close rewrites them).
        fs::remove_all(work);
        fs::copy(pristine, work, fs::copy_options::recursive);
        const fs::path out = work.parent_path() / "figures.txt";
        const fs::path err = work.parent_path() / "messages.txt";  // the toolkit's notes
        const bench::Usage u = bench::Measure(argv(), out, err);
        if (!u.Ok()) {
            std::ifstream messages(err);
            std::fprintf(stderr, "%s failed:\n%s", argv()[1].c_str(),
                         std::string(std::istreambuf_iterator<char>(messages), {}).c_str());
            return {};
        }
        std::vector<double> figures{u.cpu};
        std::ifstream in(out);
        for (double v = 0; in >> v;) figures.push_back(v);
        if (best.empty()) best = figures;
        for (std::size_t i = 0; i < best.size() && i < figures.size(); ++i)
            best[i] = std::min(best[i], figures[i]);
    }
    return best;
}

double BestSeconds(int runs, const std::vector<std::string>& argv) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const bench::Usage u = bench::Measure(argv, "/dev/null", "/dev/null");
        if (u.Ok()) best = std::min(best, u.wall);
    }
    return best;
}

struct Size {
    const char* file;  // the file that grows
    std::size_t profiles, addresses, records;
    std::size_t Count() const {
        const std::string f = file;
        return f == "User.Inf" ? profiles : f == "Adress.dat" ? addresses : records;
    }
};

struct Start {
    double ready = 0, cpu = 0, window = 0, close = 0, recipients = 0, senders = 0;
    double sort = 0, cp = 0, dd = 0;
    bool ok = false;
};

Start MeasureStart(int runs, const fs::path& root, const Size& size) {
    const fs::path pristine = root / "data", work = root / "run";
    fs::remove_all(pristine);
    Generate(pristine, size.profiles, size.addresses, size.records);
    Start s;
    const auto f = BestOf(runs, pristine, work, [&] {
        const auto now = Clock::now().time_since_epoch();
        return std::vector<std::string>{
            Self(), "--window", work.string(),
            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())};
    });
    if (f.size() < 6) return s;
    s = {f[1], f[0], f[2], f[3], f[4], f[5]};
    const std::string file = (pristine / size.file).string();
    const std::string copy = (root / "copy").string();
    s.sort = BestSeconds(runs, {"sort", "-f", "-o", "/dev/null", file});
    s.cp = BestSeconds(runs, {"cp", file, copy});
    s.dd = BestSeconds(runs, {"dd", "if=" + file, "of=" + copy, "bs=1M", "conv=fsync"});
    s.ok = true;
    return s;
}

void PrintStart(const char* label, std::size_t count, const Start& s) {
    if (!s.ok) {
        std::printf("%-11s %7zu   (failed)\n", label, count);
        return;
    }
    std::printf("%-11s %7zu | %6.3f %6.3f %6.3f %6.3f | %6.3f %6.3f | %6.3f %6.3f %6.3f\n", label,
                count, s.ready, s.window, s.close, s.cpu, s.recipients, s.senders, s.sort, s.cp,
                s.dd);
}

double Ratio(double big, double small) { return small > 0 ? big / small : 0; }

}  // namespace

int main(int argc, char** argv) {
    // The toolkit draws into memory: no display is needed or touched.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--window")
        return WindowChild(argc, argv, args[1], std::stoll(args[2]));
    if (args.size() == 3 && args[0] == "--dialog") return DialogChild(argc, argv, args[1], args[2]);
    if (args.size() == 5 && args[0] == "--generate") {
        Generate(args[1], std::stoul(args[2]), std::stoul(args[3]), std::stoul(args[4]));
        return 0;
    }
    const int runs = args.empty() ? 3 : std::max(1, std::atoi(args[0].c_str()));
    const fs::path root =
        fs::temp_directory_path() / ("startup_bench_" + std::to_string(::getpid()));
    fs::create_directories(root);

    // One profile, 100 addresses and 1,000 records, with one of them grown tenfold.
    struct Growth {
        Size small, big;
    } const growths[] = {
        {{"Log.dat", 1, 100, 10000}, {"Log.dat", 1, 100, 100000}},
        {{"Adress.dat", 1, 10000, 1000}, {"Adress.dat", 1, 100000, 1000}},
        {{"User.Inf", 1000, 100, 1000}, {"User.Inf", 10000, 100, 1000}},
    };
    std::vector<std::string> missed;  // goals not met, said at the end
    const auto goal = [&](bool met, const std::string& what) {
        if (!met) missed.push_back(what);
    };

    std::printf("start -> window ready -> close, seconds, best of %d (offscreen platform)\n", runs);
    std::printf("%-11s %7s | %-27s | %-13s | %-20s\n", "", "", "ours", "open list", "same file");
    std::printf("%-11s %7s | %6s %6s %6s %6s | %6s %6s | %6s %6s %6s\n", "grows", "lines", "ready",
                "window", "close", "cpu", "recip.", "sender", "sort-f", "cp", "dd-fs");
    PrintStart("(no files)", 0, MeasureStart(runs, root, {"Log.dat", 0, 0, 0}));
    for (const Growth& g : growths) {
        const Start small = MeasureStart(runs, root, g.small);
        PrintStart(g.small.file, g.small.Count(), small);
        const Start big = MeasureStart(runs, root, g.big);
        PrintStart(g.big.file, g.big.Count(), big);
        const double ours[] = {
            Ratio(big.ready, small.ready),           Ratio(big.window, small.window),
            Ratio(big.close, small.close),           Ratio(big.cpu, small.cpu),
            Ratio(big.recipients, small.recipients), Ratio(big.senders, small.senders)};
        std::printf(
            "%-11s   x10   | %5.1fx %5.1fx %5.1fx %5.1fx | %5.1fx %5.1fx | %5.1fx %5.1fx %5.1fx\n",
            "", ours[0], ours[1], ours[2], ours[3], ours[4], ours[5], Ratio(big.sort, small.sort),
            Ratio(big.cp, small.cp), Ratio(big.dd, small.dd));
        goal(small.ok && big.ok, std::string(g.big.file) + " runs");
        // Start and close; a list's opening is a few milliseconds, too little for a ratio to say.
        for (int i = 0; i < 4; ++i)
            goal(ours[i] <= 12, std::string(g.big.file) + ": x10 lines cost over 12x");
        goal(big.ready < 0.5, std::string(g.big.file) + ": not ready within 0.5 s");
    }

    std::printf("\nwindows over the grown file, seconds, best of %d\n", runs);
    std::printf("%-10s %7s | %7s %9s %7s %7s | %7s\n", "window", "lines", "open", "page", "end",
                "close", "sort -f");
    const std::pair<const char*, const Growth&> windows[] = {
        {"resend", growths[0]},
        {"deletion", growths[0]},
        {"addresses", growths[1]},
        {"profiles", growths[2]},
    };
    for (const auto& [kind, growth] : windows) {
        std::vector<double> figures[2];
        for (int i = 0; i < 2; ++i) {
            const Size& size = i ? growth.big : growth.small;
            const fs::path pristine = root / "data", work = root / "run";
            fs::remove_all(pristine);
            Generate(pristine, size.profiles, size.addresses, size.records);
            figures[i] = BestOf(runs, pristine, work, [&] {
                return std::vector<std::string>{Self(), "--dialog", kind, work.string()};
            });
            const double sort = BestSeconds(
                runs, {"sort", "-f", "-o", "/dev/null", (pristine / size.file).string()});
            if (figures[i].size() < 5) {
                std::printf("%-10s %7zu   (failed)\n", kind, size.Count());
                continue;
            }
            const auto& f = figures[i];
            std::printf("%-10s %7zu | %7.3f %7.2fms %7.3f %7.3f | %7.3f\n", kind, size.Count(),
                        f[1], f[2] * 1000, f[3], f[4], sort);
        }
        goal(figures[0].size() >= 5 && figures[1].size() >= 5, std::string(kind) + " runs");
        if (figures[0].size() < 5 || figures[1].size() < 5) continue;
        std::printf("%-10s   x10   | %6.1fx %8.1fx %6.1fx %6.1fx |\n", "",
                    Ratio(figures[1][1], figures[0][1]), Ratio(figures[1][2], figures[0][2]),
                    Ratio(figures[1][3], figures[0][3]), Ratio(figures[1][4], figures[0][4]));
        goal(figures[1][1] < 1, std::string(kind) + ": not open within 1 s");
    }
    std::printf(
        "\ngoals (x10 lines at most 12x, 100,000 records ready < 0.5 s, windows open < 1 s): ");
    if (missed.empty()) std::printf("met\n");
    for (const std::string& m : missed) std::printf("\n  missed: %s", m.c_str());
    if (!missed.empty()) std::printf("\n");
    fs::remove_all(root);
    return 0;
}
