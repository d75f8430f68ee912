/*
 * Tests address lines and the AddressBook data file. A line splits into name and address at its
 * first comma. The book loads the file from its folder, matching the file name in any letter case
 * as "adress.DAT" shows, and creates it empty when missing. It writes entries back with CRLF
 * endings. A book started from a missing file keeps additions in insertion order. One loaded from
 * a file with entries is sorted ignoring case and drops case-only duplicates. Entries with a line
 * break or NUL are refused. Find looks for a name before an address.
 */
#include "settings/address_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/temp_dir.h"
#include "platform/error.h"
#include "platform/texts.h"

using settings::AddressBook;
using settings::TAddressEntry;
using Lines = std::vector<std::string>;

// Only the name ends at a comma; later commas belong to the address, and a line with no comma has
// an empty address. NameHasComma looks at the name alone.
TEST(AddressLine, NameEndsAtTheFirstComma) {
    EXPECT_EQ(settings::ParseAddressLine("Sato,sato@example.jp"),
              (TAddressEntry{"Sato", "sato@example.jp"}));
    EXPECT_EQ(settings::ParseAddressLine("Sato,a,b@example.jp"),
              (TAddressEntry{"Sato", "a,b@example.jp"}));
    EXPECT_EQ(settings::ParseAddressLine("no comma"), (TAddressEntry{"no comma", ""}));
    EXPECT_EQ(settings::RecipientLabel({"Sato", "a,b@x"}), "Sato [a,b@x]");
    EXPECT_TRUE(settings::NameHasComma({"Sato, Jiro", "x"}));
    EXPECT_FALSE(settings::NameHasComma({"Sato", "a,b"}));
}

TEST(AddressBook, MissingFileIsCreatedAndEntriesKeepTheirOrderUntilRestart) {
    fernlay_test::TempDir dir;
    AddressBook book(dir.path());
    book.Load();
    EXPECT_EQ(dir.Get("Adress.dat"), "");
    // An empty book still offers one selector item, the NotRegistered text.
    EXPECT_EQ(book.SelectorItems(), Lines{platform::texts().NotRegistered});
    book.Add({"b", "b@x"});
    book.Add({"a", "a@x"});
    book.Add({"A", "A@X"});  // unsorted: kept
    EXPECT_EQ(book.SelectorItems(), (Lines{"b [b@x]", "a [a@x]", "A [A@X]"}));
    book.Save();
    // Lines are written in insertion order, each ending in CRLF.
    EXPECT_EQ(dir.Get("Adress.dat"), "b,b@x\r\na,a@x\r\nA,A@X\r\n");

    AddressBook again(dir.path());
    again.Load();
    // After a restart the same entries come back sorted ignoring case.
    EXPECT_EQ(again.Lines().lines(), (Lines{"a,a@x", "b,b@x"}));
}

TEST(AddressBook, SortedBookDropsEqualEntriesAndModifyCanLoseOne) {
    fernlay_test::TempDir dir;
    // The file mixes LF and CRLF endings and holds two lines equal except for case; only the first
    // is kept, and Save writes back to the same odd-cased name.
    dir.Put("adress.DAT", "Suzuki,s@x\nito,i@x\r\nIto,I@X\r\n");
    AddressBook book(dir.path());
    book.Load();
    EXPECT_EQ(book.Lines().lines(), (Lines{"ito,i@x", "Suzuki,s@x"}));
    // An entry equal to an existing one ignoring case is refused with npos and the size stays 2.
    EXPECT_EQ(book.Add({"SUZUKI", "S@X"}), platform::SortedLineList::npos);
    EXPECT_EQ(book.size(), 2u);
    EXPECT_EQ(book.Modify(1, {"Kato", "k@x"}), 1u);
    EXPECT_EQ(book.Entry(1), (TAddressEntry{"Kato", "k@x"}));
    // Modifying Kato into Ito's entry (ignoring case) removes Kato and adds nothing.
    EXPECT_EQ(book.Modify(1, {"ITO", "I@x"}), platform::SortedLineList::npos);
    EXPECT_EQ(book.Lines().lines(), Lines{"ito,i@x"});
    book.Delete(0);
    EXPECT_TRUE(book.empty());
    EXPECT_EQ(book.SelectorItems(), Lines{platform::texts().NotRegistered});
    // An empty book still yields one grid row with an empty name.
    ASSERT_EQ(book.GridRows().size(), 1u);
    EXPECT_EQ(book.GridRows()[0].Name, "");
    // Deleting from an empty book does nothing, and the saved file is then empty.
    book.Delete(0);  // nothing to delete
    book.Save();
    EXPECT_EQ(dir.Get("adress.DAT"), "");
}

// A line break in a name or address would make two entries of one on the next start.
TEST(AddressBook, LineBreaksOrNulAreRefusedAndNothingChanges) {
    fernlay_test::TempDir dir;
    dir.Put("Adress.dat", "Ito,i@x\r\n");
    AddressBook book(dir.path());
    book.Load();
    // Each break or NUL, whether in the name or the address, must throw from both Add and Modify
    // and leave the lines untouched.
    const std::string breaks[] = {"\r", "\n", "\r\n", std::string(1, '\0')};
    for (const std::string& bad : breaks) {
        const TAddressEntry entries[] = {{"Bob" + bad + "Eve", "b@x"},
                                         {"Bob", "b@x" + bad + "e@x"}};
        for (const TAddressEntry& e : entries) {
            EXPECT_THROW(book.Add(e), platform::Error)
                << testing::PrintToString(e.Name + e.Address);
            EXPECT_THROW(book.Modify(0, e), platform::Error);
            ASSERT_EQ(book.Lines().lines(), Lines{"Ito,i@x"});
        }
    }
    book.Save();
    EXPECT_EQ(dir.Get("Adress.dat"), "Ito,i@x\r\n");
}

// A recipient named on the command line: a name first, then an address in any letter case.
TEST(AddressBook, FindsANameBeforeAnAddress) {
    fernlay_test::TempDir dir;
    dir.Put("Adress.dat",
            "Sato,sato@example.jp\r\nsato@example.jp,other@example.jp\r\nTanaka,T@Example.JP\r\n");
    AddressBook book(dir.path());
    book.Load();
    const auto nameOf = [&](std::string_view text) -> std::string {
        const auto pos = book.Find(text);
        return pos ? book.Entry(*pos).Name : "-";
    };
    EXPECT_EQ(nameOf("Sato"), "Sato");
    // Names are checked first, so a name that looks like an address wins over another entry's
    // address. Addresses match in any letter case, but names must match exactly, and empty text
    // finds nothing.
    EXPECT_EQ(nameOf("sato@example.jp"), "sato@example.jp") << "a name that looks like an address";
    EXPECT_EQ(nameOf("t@example.jp"), "Tanaka");
    EXPECT_EQ(nameOf("OTHER@example.jp"), "sato@example.jp");
    EXPECT_EQ(nameOf("sato"), "-") << "names match exactly";
    EXPECT_EQ(nameOf("nobody@example.jp"), "-");
    EXPECT_EQ(nameOf(""), "-");
}
