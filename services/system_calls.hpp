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
// other signal blocked while it runs. A call that it interrupts gives way to it (fails with
// EINTR), unless Calls is Restart: a signal whose news can wait for the next call, such as a
// resize, then lets a blocked call go on. Safe in a signal handler.
enum class Interrupted { GiveWay, Restart };
void SetHandler(int Signal, void (*Handler)(int), Interrupted Calls = Interrupted::GiveWay);
// Raises Signal, unblocked, with its default action, and afterwards sets back what it did
// before: the process stops here, say, and goes on from here.
void RaiseWithDefaultAction(int Signal);
// Whether Signal is ignored now.
bool SignalIgnored(int Signal);

} // namespace zank
