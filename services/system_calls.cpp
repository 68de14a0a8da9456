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
    return BeforeEachCall == nullptr || BeforeEachCall();
}

void SetHandler(int Signal, void (*Handler)(int)) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

bool SignalIgnored(int Signal) {
    struct sigaction Now {};
    return sigaction(Signal, nullptr, &Now) == 0 && Now.sa_handler == SIG_IGN;
}

} // namespace zank
