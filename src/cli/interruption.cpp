#include "cli/interruption.h"

#include <signal.h>

#include "platform/event_pump.h"

namespace cli {

namespace {

volatile sig_atomic_t g_signal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal) {
    if (g_signal != 0) {
        // The second one: as if nothing had been caught.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_signal = signal;
}

}  // namespace

Interruption::Interruption() {
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) ::sigaction(s, &action, nullptr);
    // The jobs run the pump in every wait; this looks at the flag there.
    timer_ = platform::EventPump::Instance().AddTimer(50, [this] {
        if (g_signal != 0 && !stopped_ && stop_) {
            stopped_ = true;
            stop_();
        }
    });
}

Interruption::~Interruption() {
    platform::EventPump::Instance().CancelTimer(timer_);
    for (const int s : kSignals) ::signal(s, SIG_DFL);
}

void Interruption::SetStop(std::function<void()> stop) { stop_ = std::move(stop); }

int Interruption::Signal() const { return g_signal; }

}  // namespace cli
