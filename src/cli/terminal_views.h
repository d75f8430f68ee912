#pragma once
// The main screen and the deletion window as a command sees them: fields are plain values the
// command fills in, questions are answered Yes (the command itself is the confirmation), a
// certificate question as the user said in advance, and everything shown goes to the terminal.
#include <optional>
#include <string>
#include <vector>

#include "app/deletion_view.h"
#include "app/main_view.h"
#include "cli/terminal.h"

namespace cli {

class TerminalMainView : public app::MainView {
public:
    explicit TerminalMainView(Terminal& terminal) : terminal_(terminal) {}

    // The file the next "参照" chooses (the file system's bytes).
    void OfferFile(std::string path) { offered_ = std::move(path); }
    bool DirectoryFixed() const { return directoryFixed_; }

    void SetSenderItems(const std::vector<std::string>& items) override { senders_ = items; }
    void SetSenderIndex(int index) override { sender_ = index; }
    std::string SenderText() const override;
    void SetRecipientItems(const std::vector<std::string>&) override {}
    void SetRecipientIndex(int index) override { recipient_ = index; }
    int RecipientIndex() const override { return recipient_; }
    void SetFileText(const std::string& text) override { file_ = text; }
    std::string FileText() const override { return file_; }
    void SetDirectoryText(const std::string& text) override { directory_ = text; }
    std::string DirectoryText() const override { return directory_; }
    void SetDirectoryFixed(bool fixed) override { directoryFixed_ = fixed; }
    void SetSubject(const std::string& text) override { subject_ = text; }
    std::string Subject() const override { return subject_; }
    void SetHeaderLines(const std::vector<std::string>& lines) override { header_ = lines; }
    std::vector<std::string> HeaderLines() const override { return header_; }
    void SetDetailLines(const std::vector<std::string>& lines) override { detail_ = lines; }
    std::vector<std::string> DetailLines() const override { return detail_; }
    void SetFooterLines(const std::vector<std::string>& lines) override { footer_ = lines; }
    std::vector<std::string> FooterLines() const override { return footer_; }
    void SetStatus(const std::string& text) override { terminal_.SetStatus(text); }
    std::string Status() const override { return terminal_.Status(); }
    void SetProgress(int position) override { terminal_.SetProgress(position); }
    void ShowMessage(const std::string& text) override { terminal_.Message(text); }
    bool AskYesNo(const std::string&) override { return true; }
    bool AskTrustCertificate(const app::CertificateQuestion& question) override {
        return terminal_.AnswerTrust(question);
    }
    std::optional<std::string> AskOpenFileName() override;
    void SetScreenEnabled(bool) override {}

private:
    Terminal& terminal_;
    std::optional<std::string> offered_;
    std::vector<std::string> senders_;
    int sender_ = -1;
    int recipient_ = -1;
    std::string file_, directory_, subject_;
    bool directoryFixed_ = false;
    std::vector<std::string> header_, detail_, footer_;
};

class TerminalDeletionView : public app::DeletionView {
public:
    // row: the grid row of the entry to delete (1 for the first record).
    TerminalDeletionView(Terminal& terminal, int row) : terminal_(terminal), row_(row) {}

    void SetGridRows(const std::vector<app::LogGridRow>&) override {}
    int SelectedRow() const override { return row_; }
    void SetStatus(const std::string& text) override { terminal_.SetStatus(text); }
    std::string Status() const override { return terminal_.Status(); }
    void ShowMessage(const std::string& text) override { terminal_.Message(text); }
    bool AskYesNo(const std::string&) override { return true; }
    bool AskTrustCertificate(const app::CertificateQuestion& question) override {
        return terminal_.AnswerTrust(question);
    }

private:
    Terminal& terminal_;
    int row_;
};

}  // namespace cli
