#pragma once
// Entries in byte order of their key, each holding its text as stored (parsed by its owner when
// asked for). A large file so costs little more memory than its text, and loads with one sort
// instead of a search per line.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class KeyedEntries {
public:
    struct Entry {
        std::string key;
        std::string text;
    };

    void Clear() { entries_.clear(); }
    void Reserve(std::size_t count) { entries_.reserve(count); }
    // Loading: entries in file order, then Sort once.
    void Append(std::string_view key, std::string_view text);
    // Orders by key; the texts of equal keys are joined by TAB in the order they came.
    void Sort();

    // Nothing when the key has no entry.
    const std::string* Find(std::string_view key) const;
    void Set(std::string_view key, std::string text);
    void Remove(std::string_view key);

    const std::vector<Entry>& All() const { return entries_; }

private:
    std::vector<Entry>::iterator LowerBound(std::string_view key);
    std::vector<Entry> entries_;
};

}  // namespace settings
