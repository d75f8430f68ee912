/*
 * Serves as the command line's side of the workflow's dialogs: Shift_JIS status texts go to the
 * progress line as UTF-8, messages go to standard error one prefixed line each, and a certificate
 * question is answered yes only when --trust-fingerprint matches the fingerprint shown. Say ends
 * any drawn progress line before writing.
 */
#include "cli/terminal.h"

#include <cctype>

#include "platform/screen_text.h"

namespace cli {

namespace {

std::string Normalised(const std::string& fingerprint) {
    std::string hex;
    for (const char c : fingerprint) {
        // Colons and whitespace are dropped and letters upper-cased, so "ab:cd ef" and "ABCDEF"
        // compare equal.
        if (c == ':' || std::isspace(static_cast<unsigned char>(c))) continue;
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return hex;
}

}  // namespace

bool SameFingerprint(const std::string& shown, const std::string& typed) {
    const std::string hex = Normalised(typed);
    // A typed value that normalises to empty, such as only colons, never matches.
    return !hex.empty() && hex == Normalised(shown);
}

Terminal::Terminal(std::FILE* err, ProgressLine progress, const Words& words,
                   std::optional<std::string> trustFingerprint)
    : err_(err),
      progress_(std::move(progress)),
      words_(words),
      trustFingerprint_(std::move(trustFingerprint)) {}

void Terminal::SetStatus(const std::string& sjis) {
    status_ = sjis;
    progress_.SetStatus(platform::SjisToUtf8(sjis));
}

void Terminal::Say(const std::string& utf8) {
    EndLine();
    // Message boxes break lines with CR LF, a lone CR (the confirmations) or LF.
    std::size_t start = 0;
    // Each CR or LF ends a segment and empty segments print nothing, so "a\r\nb" prints "a" then
    // "b".
    while (start <= utf8.size()) {
        std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == std::string::npos) end = utf8.size();
        if (end > start)
            std::fprintf(err_, "fernlay: %.*s\n", static_cast<int>(end - start), &utf8[start]);
        start = end + 1;
    }
    std::fflush(err_);
}

void Terminal::Message(const std::string& sjis) { Say(platform::SjisToUtf8(sjis)); }

bool Terminal::AnswerTrust(const app::CertificateQuestion& question) {
    Message(question.Text());
    if (trustFingerprint_ && SameFingerprint(question.Fingerprint, *trustFingerprint_)) {
        Say(words_.TrustedByOption);
        return true;
    }
    // The refusal shows the fingerprint in normalised form, which SameFingerprint accepts back as
    // --trust-fingerprint.
    Say(Fill(words_.NotTrusted, {Normalised(question.Fingerprint)}));
    return false;
}

}  // namespace cli
