#pragma once

#include <csignal>

namespace zank {

// Set by a signal handler when it has recorded a signal: the console acts on it at its next
// call, or before the next system call, where its state is whole.
inline volatile std::sig_atomic_t SignalsRecorded = 0;

// The handlers of the signals that end or stop the process. A handler records its signal (a
// flag of its own, and SignalsRecorded) and returns; the code acts on it at its next console
// call or system call, whose wait the signal interrupts. Three handlers end the process
// themselves instead, with only what is safe in a handler (the terminal's mode as found, then
// the signal's default action): a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT), an ending signal that comes while an end is under way, and the ending watch's tick
// at its limit. A signal that was ignored at start stays ignored, but for SIGALRM, which the
// ending watch takes once an end has begun.
void InstallEndingHandlers();
// Two signals are ignored for good, so that the write that would raise them fails instead:
// SIGPIPE, for a console whose reader has gone (`zank t.txt | head -1`), and SIGXFSZ, for an
// output file past the file size limit, whose failed write is reported as a full disk.
void IgnoreWriteSignals();
// Ctrl-Z, and going on after a stop, recorded the same way.
void InstallStopHandlers();
// A change of the terminal's size (SIGWINCH), recorded the same way. The calls that it
// interrupts go on where they can (a write to the terminal or a file), so that a window
// dragged to a new size never counts against a call's tries; a wait (poll, a pause) ends, and
// the size is taken before it waits again.
void InstallResizeHandler();

// The first ending signal recorded, 0 while none is.
int RecordedEndingSignal();
// Whether a stop, or a going on after a stop, was recorded since the last call; clears the mark.
bool TakeRecordedStop();
bool TakeRecordedContinue();
bool TakeRecordedResize();

// The process stops by Signal (SIGTSTP, as Ctrl-Z stops it, or SIGTTOU, as the system stops a
// job in the background that would write to its terminal) as it would by default, and comes
// back here when it goes on: true then, false when it did not stop (a process group that no
// shell controls, or Signal ignored).
bool StopByDefault(int Signal);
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
