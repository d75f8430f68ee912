/*
 * Shows progress for the command line: ProgressLine keeps the latest status text and percentage
 * and, in bar mode, redraws one line with a fixed-width bar and the status cut to the width left;
 * without the bar it prints each changed non-empty status as a prefixed line. DisplayWidth and
 * FitWidth measure UTF-8 in terminal columns through a small decoder and a table of wide ranges.
 * Break ends a drawn bar line so other output starts on a fresh line.
 */
#include "cli/progress_line.h"

#include <algorithm>

namespace cli {

namespace {

constexpr int kBarCells = 20;
constexpr std::string_view kPrefix = "fernlay: ";

// The code point starting at text[i] and its length in bytes (a stray byte counts as one).
char32_t Decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone sets the length: below 0x80 one, 0xC0 to 0xDF two, 0xE0 to 0xEF three,
    // 0xF0 and above four; a continuation byte met as a lead counts as one.
    length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text falls back to one byte, returning the lead byte's
    // value.
    if (i + length > text.size()) length = 1;
    if (length == 1) return b;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
    return c;
}

std::size_t Columns(char32_t c) {
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;  // half-width katakana
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0, n = 0; i < utf8.size(); i += n) width += Columns(Decode(utf8, i, n));
    return width;
}

std::string FitWidth(std::string_view utf8, std::size_t columns) {
    std::size_t width = 0, i = 0;
    for (std::size_t n = 0; i < utf8.size(); i += n) {
        const std::size_t w = Columns(Decode(utf8, i, n));
        // A wide character that would pass the limit is dropped whole, so with 3 columns "日本"
        // gives "日", 2 columns.
        if (width + w > columns) break;
        width += w;
    }
    return std::string(utf8.substr(0, i));
}

ProgressLine::ProgressLine(std::FILE* out, bool bar, std::size_t columns)
    : out_(out), bar_(bar), columns_(columns) {}

void ProgressLine::SetStatus(const std::string& utf8) {
    if (utf8 == status_) return;
    status_ = utf8;
    if (bar_) {
        Draw();
    } else if (!status_.empty()) {
        std::fprintf(out_, "%.*s%s\n", static_cast<int>(kPrefix.size()), kPrefix.data(),
                     status_.c_str());
        std::fflush(out_);
    }
}

void ProgressLine::SetPercent(int percent) {
    // Out-of-range values clamp, so 150 draws as 100 and -5 as 0; an unchanged value skips the
    // redraw.
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_) return;
    percent_ = percent;
    if (bar_) Draw();
}

void ProgressLine::Draw() {
    // Integer division: 57% fills 57 * 20 / 100 = 11 cells.
    const int filled = percent_ * kBarCells / 100;
    char head[48];
    std::snprintf(head, sizeof head, "[%s%s] %3d%% ",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kBarCells - filled), '-').c_str(), percent_);
    std::string line = head;
    // One column stays free: a line that fills the last one wraps on some terminals.
    const std::size_t used = line.size() + 1;
    line += FitWidth(status_, columns_ > used ? columns_ - used : 0);
    if (line == drawn_) return;
    // Back to the line's start, draw, and clear what a longer earlier line left.
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    drawn_ = line;
}

void ProgressLine::Break() {
    // In line mode drawn_ stays empty, so Break writes nothing there.
    if (drawn_.empty()) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_.clear();
}

}  // namespace cli
