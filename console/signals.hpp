#pragma once

namespace zank {

// The handlers of the signals that end or stop the process. Each records its signal (a flag of
// its own, and SignalsRecorded) and returns; the code acts on it at its next console call or
// system call, whose wait the signal interrupts. A signal that was ignored at start stays
// ignored. Two handlers do more, each only what is safe in a handler: a fault (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) and a second ending signal restore the terminal's
// mode and end the process by their default action at once.
void InstallEndingHandlers();
// Ctrl-Z, and going on after a stop, recorded the same way.
void InstallStopHandlers();

// The first ending signal recorded, 0 while none is.
int RecordedEndingSignal();
// Whether a stop, or a going on after a stop, was recorded since the last call; clears the mark.
bool TakeRecordedStop();
bool TakeRecordedContinue();

// The process stops as Ctrl-Z stops it by default, and comes back here when it goes on: true
// then, false when the system did not stop it (a process group that no shell controls).
bool StopByDefault();
// The process ends by Signal as it would by default; failing that, with status 128 + Signal.
// Safe in a signal handler.
[[noreturn]] void EndByDefault(int Signal);

// The end by Signal has begun: from now on a timer interrupts whatever call blocks, so that the
// last writes give up at their deadline, and at the limit, about a second after the start of
// the end, the process ends by the signal whatever it is doing.
void StartEndingWatch(int Signal);
bool EndingWatched();
// The time left for the last writes, 0 once it has passed.
int MillisecondsBeforeEnd();

} // namespace zank
