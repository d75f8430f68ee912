#pragma once
// Progress on standard error. On a terminal one line is redrawn in place: a bar, the percentage
// and the status text, cut to the terminal's width. Anywhere else (a log file, a pipe) each new
// status text becomes a line of its own and the bar is left out.
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// Columns the UTF-8 text takes on a terminal: two for wide (East Asian) characters, one for
// the others, half-width katakana included.
std::size_t DisplayWidth(std::string_view utf8);
// The longest start of the text that takes at most columns.
std::string FitWidth(std::string_view utf8, std::size_t columns);

class ProgressLine {
public:
    // columns: the terminal's width (used only with the bar).
    ProgressLine(std::FILE* out, bool bar, std::size_t columns = 80);

    void SetStatus(const std::string& utf8);
    void SetPercent(int percent);
    // Ends the drawn bar's line, so that a message starts on a line of its own.
    void Break();

private:
    void Draw();

    std::FILE* out_;
    bool bar_;
    std::size_t columns_;
    std::string status_;
    int percent_ = 0;
    std::string drawn_;  // the bar line on screen now; empty when none
};

}  // namespace cli
