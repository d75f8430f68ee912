/*
 * Out-of-line members of the terminal main view: looking up the chosen sender's text, and handing
 * out the offered file once.
 */
#include "cli/terminal_views.h"

namespace cli {

std::string TerminalMainView::SenderText() const {
    if (sender_ < 0 || static_cast<std::size_t>(sender_) >= senders_.size()) return {};
    return senders_[static_cast<std::size_t>(sender_)];
}

std::optional<std::string> TerminalMainView::AskOpenFileName() {
    std::optional<std::string> file = std::move(offered_);
    // A second call without a new offer gets no file.
    offered_.reset();
    return file;
}

}  // namespace cli
