/*
 * Keeps the address book as "name,address" lines in a platform::SortedLineList and builds entries,
 * labels and grid rows from those lines on each call. Load must run first: it decides whether the
 * list stays sorted for this run, and Save writes the lines back in their current order. Positions
 * returned by Add and Modify index that same list, so they shift when a line is added or deleted
 * before them.
 */
#include "settings/address_book.h"

#include <algorithm>
#include <utility>

#include "platform/data_dir.h"
#include "platform/one_line.h"
#include "platform/sjis.h"
#include "platform/texts.h"

namespace settings {
namespace fs = std::filesystem;

namespace {

// Name and address of a line, as views into it.
std::pair<std::string_view, std::string_view> SplitAddressLine(std::string_view line) {
    // Only the first comma splits, so "A,b,c" gives name "A" and address "b,c"; a line with no
    // comma is all name with an empty address.
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {line, {}};
    return {line.substr(0, comma), line.substr(comma + 1)};
}

std::string Label(std::string_view name, std::string_view address) {
    std::string label;
    // Three extra bytes for " [" and "]".
    label.reserve(name.size() + address.size() + 3);
    return label.append(name).append(" [").append(address).append("]");
}

}  // namespace

TAddressEntry ParseAddressLine(std::string_view line) {
    const auto [name, address] = SplitAddressLine(line);
    return {std::string(name), std::string(address)};
}

std::string FormatAddressLine(const TAddressEntry& e) { return e.Name + "," + e.Address; }

std::string RecipientLabel(const TAddressEntry& e) { return Label(e.Name, e.Address); }

bool NameHasComma(const TAddressEntry& e) { return e.Name.find(',') != std::string::npos; }

AddressBook::AddressBook(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

void AddressBook::Load() {
    const fs::path path = platform::ResolveInDir(dataDir_, kAddressFileName);
    lines_.Clear();
    // A missing file is created empty, and the list stays unsorted so entries keep the order they
    // are added in.
    if (platform::Absent(path)) {
        platform::CreateEmpty(path);
        lines_.SetSorted(false);
        return;
    }
    // Sorting is switched on before the lines arrive, so Load sorts them and drops lines equal
    // ignoring case, keeping the first.
    lines_.SetSorted(true);
    lines_.Load(platform::ReadLines(path));
}

void AddressBook::Save() const {
    platform::WriteLines(platform::ResolveInDir(dataDir_, kAddressFileName), lines_.lines());
}

namespace {
// A line break would split the entry into two lines of the book.
void RequireOneLineFields(const TAddressEntry& e) {
    platform::RequireOneLine(e.Name, "the address book name");
    platform::RequireOneLine(e.Address, "the address book address");
}
}  // namespace

std::size_t AddressBook::Add(const TAddressEntry& e) {
    // Checked before the list is touched, so a refused entry leaves the book as it was.
    RequireOneLineFields(e);
    return lines_.Add(FormatAddressLine(e));
}

std::size_t AddressBook::Modify(std::size_t pos, const TAddressEntry& e) {
    // The check comes before Delete so a refusal keeps the old line; Add then places the new line,
    // so in a sorted book it can land somewhere other than pos.
    RequireOneLineFields(e);
    lines_.Delete(pos);
    return Add(e);
}

void AddressBook::Delete(std::size_t pos) { lines_.Delete(pos); }

TAddressEntry AddressBook::Entry(std::size_t pos) const { return ParseAddressLine(lines_.at(pos)); }

std::optional<std::size_t> AddressBook::Find(std::string_view text) const {
    const auto& lines = lines_.lines();
    // Every name is tried exactly before any address, so a matching name wins over a matching
    // address in an earlier line.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (SplitAddressLine(lines[i]).first == text) return i;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (platform::sjis::EqualNoCase(SplitAddressLine(lines[i]).second, text)) return i;
    return std::nullopt;
}

std::vector<std::string> AddressBook::SelectorItems() const {
    std::vector<std::string> items;
    // At least one slot, for the placeholder added when the book is empty.
    items.reserve(std::max<std::size_t>(lines_.size(), 1));
    for (const auto& line : lines_.lines()) {
        const auto [name, address] = SplitAddressLine(line);
        items.push_back(Label(name, address));
    }
    if (items.empty()) items.push_back(platform::texts().NotRegistered);
    return items;
}

std::vector<AddressGridRow> AddressBook::GridRows() const {
    std::vector<AddressGridRow> rows;
    rows.reserve(std::max<std::size_t>(lines_.size(), 1));
    for (const auto& line : lines_.lines()) {
        const auto [name, address] = SplitAddressLine(line);
        rows.push_back({std::string(name), std::string(address)});
    }
    if (rows.empty()) rows.emplace_back();
    return rows;
}

}  // namespace settings
