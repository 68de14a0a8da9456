/*
 * Keeps the one hook that is asked before system calls, and sets, raises and queries signal
 * actions through sigaction.
 */
#include "services/system_calls.hpp"

#include <csignal>

namespace zank {

namespace {

bool (*BeforeEachCall)() = nullptr;

} // namespace

void SetBeforeSystemCall(bool (*Before)()) {
    BeforeEachCall = Before;
}

bool BeforeSystemCall() {
    // With no hook set, the call may go ahead.
    return BeforeEachCall == nullptr || BeforeEachCall();
}

void SetHandler(int Signal, void (*Handler)(int), Interrupted Calls) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    Action.sa_flags = Calls == Interrupted::Restart ? SA_RESTART : 0;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

void RaiseWithDefaultAction(int Signal) {
    struct sigaction Before {};
    sigaction(Signal, nullptr, &Before);
    SetHandler(Signal, SIG_DFL);
    sigset_t Only;
    sigemptyset(&Only);
    sigaddset(&Only, Signal);
    // A blocked signal would stay pending, and raise would return before the default action took
    // effect.
    sigprocmask(SIG_UNBLOCK, &Only, nullptr);
    raise(Signal);
    // Reached only if the default action leaves the process alive.
    sigaction(Signal, &Before, nullptr);
}

bool SignalIgnored(int Signal) {
    struct sigaction Now {};
    return sigaction(Signal, nullptr, &Now) == 0 && Now.sa_handler == SIG_IGN;
}

} // namespace zank
