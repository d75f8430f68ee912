#include "platform/sorted_line_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using platform::SortedLineList;
using Lines = std::vector<std::string>;

TEST(SortedLineList, SortsIgnoringCaseAndDropsEqualLines) {
    SortedLineList list;
    EXPECT_EQ(list.Add("beta,x"), 0u);
    EXPECT_EQ(list.Add("Alpha,y"), 0u);
    EXPECT_EQ(list.Add("gamma"), 2u);
    EXPECT_EQ(list.Add("ALPHA,Y"), SortedLineList::npos);
    EXPECT_EQ(list.Add("alpha,y "), 1u);  // differs by a blank: kept
    EXPECT_EQ(list.lines(), (Lines{"Alpha,y", "alpha,y ", "beta,x", "gamma"}));
}

TEST(SortedLineList, TrailBytesAreNotFolded) {
    // ア (83 41) and ヂ (83 61) differ only by a trail byte that looks like A/a.
    SortedLineList list;
    EXPECT_NE(list.Add("\x83\x41"), SortedLineList::npos);
    EXPECT_NE(list.Add("\x83\x61"), SortedLineList::npos);
    EXPECT_EQ(list.size(), 2u);
}

TEST(SortedLineList, UnsortedKeepsInsertionOrderAndDuplicates) {
    SortedLineList list(false);
    list.Add("b");
    list.Add("A");
    EXPECT_EQ(list.Add("a"), 2u);
    EXPECT_EQ(list.lines(), (Lines{"b", "A", "a"}));
    list.Delete(0);
    list.Delete(7);  // out of range: nothing
    EXPECT_EQ(list.lines(), (Lines{"A", "a"}));
    list.SetSorted(true);
    EXPECT_EQ(list.lines(), (Lines{"A"}));
    EXPECT_TRUE(list.Sorted());
}

// Loading a file sorts once (or not at all when its lines are in order already); the result
// must be what adding line by line gives.
TEST(SortedLineList, LoadEqualsAddingEachLine) {
    std::mt19937 rng(3);
    std::vector<std::string> random;
    for (int i = 0; i < 3000; ++i) {
        std::string s(rng() % 4, ' ');
        for (auto& c : s) c = "aAbB,\x83\x41\x61"[rng() % 8];
        // A third share their first thirteen bytes but for case (a double-byte character across
        // the twelfth), so the sort must look past its keys.
        if (i % 3 == 0)
            s = (rng() % 2 ? "Ab\x83\x41\x83\x61zZxYw\x83\x41"
                           : "aB\x83\x41\x83\x61ZzXyW\x83\x41") +
                s;
        random.push_back(s);
    }
    SortedLineList once;
    once.Load(random);
    const Lines ordered = once.lines();  // as this program writes the file
    ASSERT_GT(ordered.size(), 100u);
    // One line again right after itself, in other letter case.
    const std::string prefixes[] = {"Ab\x83\x41\x83\x61zZxYw\x83\x41",
                                    "aB\x83\x41\x83\x61ZzXyW\x83\x41"};
    const auto twin = std::find_if(ordered.begin() + 10, ordered.end(), [&](const auto& l) {
        return l.starts_with(prefixes[0]) || l.starts_with(prefixes[1]);
    });
    ASSERT_NE(twin, ordered.end());
    Lines withEqual = ordered;
    withEqual.insert(withEqual.begin() + (twin - ordered.begin()) + 1,
                     "AB\x83\x41\x83\x61ZZXYW\x83\x41" + twin->substr(13));
    Lines lastFirst = ordered;  // in order but for one line
    std::rotate(lastFirst.rbegin(), lastFirst.rbegin() + 1, lastFirst.rend());
    Lines reversed(ordered.rbegin(), ordered.rend());
    const struct {
        const char* name;
        const Lines& lines;
    } cases[] = {{"random", random},
                 {"ordered", ordered},
                 {"ordered with an equal line", withEqual},
                 {"last line first", lastFirst},
                 {"reversed", reversed}};
    for (const auto& c : cases) {
        for (bool sorted : {true, false}) {
            SortedLineList added(sorted), loaded(sorted);
            for (const auto& l : c.lines) added.Add(l);
            loaded.Load(c.lines);
            EXPECT_EQ(loaded.lines(), added.lines()) << c.name << (sorted ? " sorted" : "");
        }
    }
}
