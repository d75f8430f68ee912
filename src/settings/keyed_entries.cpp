/*
 * Keeps key and text pairs in a vector ordered by the byte order of the key. Loading appends
 * entries in file order and then calls Sort once. After that, Find, Set and Remove find a key by
 * binary search, and Set and Remove insert or erase at that spot so the order holds. Until Sort
 * has run, appended entries are unordered and lookups cannot rely on them.
 */
#include "settings/keyed_entries.h"

#include <algorithm>

namespace settings {

namespace {

bool KeyLess(const KeyedEntries::Entry& a, const KeyedEntries::Entry& b) { return a.key < b.key; }

template <class It>
It LowerBoundOf(It begin, It end, std::string_view key) {
    // compare(), not "<": clang 14 cannot build the string/string_view ordering of libstdc++ 12.
    return std::lower_bound(begin, end, key, [](const KeyedEntries::Entry& e, std::string_view k) {
        return e.key.compare(k) < 0;
    });
}

}  // namespace

void KeyedEntries::Append(std::string_view key, std::string_view text) {
    entries_.push_back({std::string(key), std::string(text)});
}

void KeyedEntries::Sort() {
    // Stable, so entries with equal keys keep their file order and the loop below joins their
    // texts in that order.
    std::stable_sort(entries_.begin(), entries_.end(), KeyLess);
    // A hand-edited file may name a key twice: later values win, as if read one after another.
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // out marks the end of the kept entries, and an equal key folds into the last kept one:
        // ("a","x=1"),("a","y=2") becomes ("a","x=1\ty=2").
        if (out != entries_.begin() && std::prev(out)->key == it->key) {
            std::string& text = std::prev(out)->text;
            // No TAB goes next to an empty text, so an empty duplicate adds nothing.
            if (!text.empty() && !it->text.empty()) text += '\t';
            text += it->text;
            continue;
        }
        if (out != it) *out = std::move(*it);
        ++out;
    }
    entries_.erase(out, entries_.end());
}

std::vector<KeyedEntries::Entry>::iterator KeyedEntries::LowerBound(std::string_view key) {
    return LowerBoundOf(entries_.begin(), entries_.end(), key);
}

const std::string* KeyedEntries::Find(std::string_view key) const {
    const auto it = LowerBoundOf(entries_.begin(), entries_.end(), key);
    // Only an exact match counts; the lower bound alone may point at the next larger key.
    return it != entries_.end() && it->key == key ? &it->text : nullptr;
}

void KeyedEntries::Set(std::string_view key, std::string text) {
    const auto it = LowerBound(key);
    if (it != entries_.end() && it->key == key)
        it->text = std::move(text);
    else
        entries_.insert(it, {std::string(key), std::move(text)});
}

void KeyedEntries::Remove(std::string_view key) {
    const auto it = LowerBound(key);
    if (it != entries_.end() && it->key == key) entries_.erase(it);
}

}  // namespace settings
