#pragma once
// The goodbye (QUIT) after a failure is a courtesy: the server may be the reason the session
// failed, so it is waited for briefly, not for a whole step's time-out. FTP, SMTP and POP3 use
// the same rule.
#include <algorithm>

namespace platform {

inline constexpr int kGoodbyeAfterFailureMs = 3000;

// How long the goodbye's send and reply may take: the session's own time-out (ms, 0 for none),
// cut to kGoodbyeAfterFailureMs once the session failed.
inline int GoodbyeTimeOutMs(int normalMs, bool afterFailure) {
    if (!afterFailure) return normalMs;
    return normalMs > 0 ? std::min(normalMs, kGoodbyeAfterFailureMs) : kGoodbyeAfterFailureMs;
}

// Marks a session as failed unless the operation reached Done(): a throw, a refusal or a
// cancel all leave it marked.
class FailureMark {
public:
    explicit FailureMark(bool& failed) : failed_(failed) {}
    ~FailureMark() {
        if (!done_) failed_ = true;
    }
    FailureMark(const FailureMark&) = delete;
    FailureMark& operator=(const FailureMark&) = delete;
    void Done() { done_ = true; }

private:
    bool& failed_;
    bool done_ = false;
};

}  // namespace platform
