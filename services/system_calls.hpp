#pragma once

#include <cerrno>

namespace zank {

// What the process does before each system call that may wait or take long, set once at start
// by the console: it acts on the signals that its handlers recorded (an ending signal ends the
// process, a stop stops it) and brings what the user sees up to date when that is due. It
// answers whether the call may be made: false once the process is ending and the time for its
// last writes has passed.
void SetBeforeSystemCall(bool (*Before)());
bool BeforeSystemCall();

// A stream of signals must not hold a request forever: a call that fails with EINTR is made
// again, at most InterruptedTries times in all, BeforeSystemCall before each try. The last
// result is given; errno says why it failed.
constexpr int InterruptedTries = 100;
template <typename Call> auto RetryInterrupted(Call Attempt) -> decltype(Attempt()) {
    for (int Tries = 1;; ++Tries) {
        if (!BeforeSystemCall()) {
            errno = EINTR;
            return -1;
        }
        const auto Result = Attempt();
        if (Result >= 0 || errno != EINTR || Tries >= InterruptedTries)
            return Result;
    }
}

// The one way that the program sets what a signal does: Handler (or SIG_IGN, SIG_DFL), no
// other signal blocked while it runs, and no restart of the calls that it interrupts, so that
// a blocked call gives way to it. Safe in a signal handler.
void SetHandler(int Signal, void (*Handler)(int));
// Whether Signal is ignored now.
bool SignalIgnored(int Signal);

} // namespace zank
