#pragma once

namespace zank {

// The terminal's keyboard mode for polling: keys one at a time, not echoed, no waiting.
void EnterKeyMode(int Fd);
// Back to the mode that the terminal had before.
void LeaveKeyMode();

// Signals that end the process (interrupt, termination, hang-up, quit) leave the keyboard mode
// and send what the console owes (WayOut) before the process ends by them; so does the
// process's exit and a terminate.
void InstallProcessHandlers(void (*WayOut)());
// A write to a closed pipe is refused instead of ending the process.
void IgnoreBrokenPipes();

// Marks a console call in progress: a signal that ends the process waits for its end.
struct ConsoleCall {
    ConsoleCall();
    ~ConsoleCall();
    ConsoleCall(const ConsoleCall&) = delete;
    ConsoleCall& operator=(const ConsoleCall&) = delete;
};

// An ending signal that arrived during a console call, 0 when none did.
int HeldEndingSignal();
bool EndingSignalHeld();
// Whether the process is on its way out by a signal.
bool ProcessEnding();
// Leaves the keyboard mode, sends what is owed, and ends the process by Signal.
void EndBySignal(int Signal);

} // namespace zank
