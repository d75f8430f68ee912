#pragma once
// Standard error as the workflow's status line, progress bar and message box, and the
// command's answer to a certificate question. The workflow's texts are Shift_JIS; the terminal
// gets UTF-8, one "fernlay: " line per line of text.
#include <cstdio>
#include <optional>
#include <string>

#include "app/certificate_trust.h"
#include "cli/progress_line.h"
#include "cli/words.h"

namespace cli {

// A fingerprint as the user may type it: hex digits in either case, with or without colons.
bool SameFingerprint(const std::string& shown, const std::string& typed);

class Terminal {
public:
    // trustFingerprint: the certificate the user trusts in advance (--trust-fingerprint).
    Terminal(std::FILE* err, ProgressLine progress, const Words& words,
             std::optional<std::string> trustFingerprint);
    // A bar still drawn gets its line end.
    ~Terminal() { EndLine(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void SetStatus(const std::string& sjis);
    const std::string& Status() const { return status_; }
    void SetProgress(int percent) { progress_.SetPercent(percent); }
    // A message of the workflow.
    void Message(const std::string& sjis);
    // One of the command line's own messages.
    void Say(const std::string& utf8);
    // Ends the bar's line before something else writes to the same terminal.
    void EndLine() { progress_.Break(); }
    // Yes only for the certificate whose fingerprint the user gave; the question and the
    // answer are written out either way.
    bool AnswerTrust(const app::CertificateQuestion& question);

private:
    std::FILE* err_;
    ProgressLine progress_;
    const Words& words_;
    std::optional<std::string> trustFingerprint_;
    std::string status_;
};

}  // namespace cli
