#pragma once

#include <csignal>

#include "services/text.hpp"

namespace zank {

// The state that signal handlers share with every console call, which looks at it inline.
inline volatile std::sig_atomic_t KeyModeOn = 0;
inline volatile std::sig_atomic_t InsideConsoleCall = 0;
inline volatile std::sig_atomic_t SignalHeld = 0;
inline volatile std::sig_atomic_t GoneOnAfterStop = 0;
inline int ConsoleCallDepth = 0; // the nesting of console calls, which no handler reads

// The keyboard's terminal and its modes. The mode found at start is restored at the end; in
// between the terminal rests in it, or in it with echo off (Quiet), and a key poll puts it in
// the polling mode: keys one at a time, not echoed, no waiting. Without a terminal (Fd not one)
// every mode change does nothing.
void AdoptTerminal(int Fd, bool Quiet);
void EnterKeyMode();
void ReturnFromKeyMode();
inline void LeaveKeyMode() {
    if (KeyModeOn)
        ReturnFromKeyMode();
}
// The mode found at start, for good: the end of the console.
void RestoreTerminalMode();

// Asks the terminal on OutputFd where its cursor stands, waiting for the answer on the adopted
// terminal for about 100 ms; false without an answer. Bytes that come before the answer were
// typed ahead and are added to TypedAhead.
bool AskCursorPosition(int OutputFd, int& Row, int& Column, Text& TypedAhead);

// Puts keys typed ahead, and not taken, back into the terminal's queue for the next program,
// where the system allows it; false where it does not.
bool GiveBackKeys(TextView Bytes);

// Signals that end the process (interrupt, termination, hang-up, quit) restore the terminal's
// mode and send what the console owes (WayOut) before the process ends by them; so does the
// process's exit and a terminate.
void InstallProcessHandlers(void (*WayOut)());
// With a terminal adopted: a stop (Ctrl-Z) puts it back in the mode found at start before the
// process stops; going on again puts it back in the console's mode. Going on is marked for
// the screen (Screen) or the terminal's mode.
void InstallJobControl(bool Screen);
// A write to a closed pipe is refused instead of ending the process.
void IgnoreBrokenPipes();

// The signals held during the console call that has just ended, acted on now.
void TakeHeldSignals();
// Marks a console call in progress: a signal that ends or stops the process waits for its end.
struct ConsoleCall {
    ConsoleCall() {
        if (ConsoleCallDepth++ == 0)
            InsideConsoleCall = 1;
    }
    ~ConsoleCall() {
        if (--ConsoleCallDepth > 0)
            return;
        InsideConsoleCall = 0;
        if (SignalHeld)
            TakeHeldSignals();
    }
    ConsoleCall(const ConsoleCall&) = delete;
    ConsoleCall& operator=(const ConsoleCall&) = delete;
};

// An ending signal that arrived during a console call, 0 when none did.
int HeldEndingSignal();
// Whether an ending signal has come, taken or held till the end of the call in progress.
// From then on every write has a deadline: a reader that stalls cannot hold up the end.
bool ProcessEnding();
// The time left for writes before that deadline, 0 once it has passed.
int MillisecondsBeforeEnd();
// Restores the terminal's mode, sends what is owed by the deadline, and ends the process by
// Signal; at the latest a moment after the signal came, whatever a write does.
[[noreturn]] void EndBySignal(int Signal);
// Whether the process went on after a stop since the last call; clears the mark.
inline bool TakeContinued() {
    if (!GoneOnAfterStop)
        return false;
    GoneOnAfterStop = 0;
    return true;
}

} // namespace zank
