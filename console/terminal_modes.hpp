#pragma once

namespace zank {

// The terminal that the console draws on and reads the keys from, and its modes. The mode found
// at start is restored at the end; in between the terminal rests in it with echo off (Quiet),
// or in the polling mode while the terminal's answers are awaited, and a key poll puts it in the
// polling mode: keys one at a time and as typed, not echoed, no waiting. Without a terminal (Fd
// not one) every mode change does nothing.
//
// The mode is the console's only while it stands as the console last set it: once another
// program has set another one (stty from another shell on that terminal, say), the console leaves
// the terminal's mode alone, changing and restoring nothing, until it takes the terminal again
// after a stop or on coming to the foreground.
void AdoptTerminal(int Fd);
// Whether a terminal was adopted, and whether this process is in its foreground: a process
// in the background that sets its terminal's mode is stopped for it.
bool TerminalAdopted();
bool InForeground();
// Whether this process is in the foreground of the terminal on Fd; true where Fd is no
// terminal that this process could be in the background of.
bool InForegroundOf(int Fd);
// Whether the terminal's mode is still the console's own to change.
bool TerminalModeOwned();

void EnterKeyMode();
void LeaveKeyMode();
bool InKeyMode();
// While the terminal's answers are awaited the terminal rests in the polling mode, so that
// whatever comes can be read at any time, and read as typed.
void AwaitAnswers(bool Awaited);
// The polling mode for a moment, whatever the console's mode: for reading the terminal.
void EnterAnswerMode();
// The mode found, for bytes given back to the terminal's queue, with echo and the keys that act
// (interrupt, stop, flow control) off: the line editing and the translations of CR and NL stay
// as found, so that the bytes reach the next program as the terminal would have delivered them.
void EnterGiveBackMode();
// The console's own mode again: after a stop, or after reading or giving back.
void ApplyConsoleMode();
// The terminal is the console's again, whatever mode it stands in: after a stop, or on coming
// to the foreground.
void TakeTerminalModeAgain();
// The mode found at start while the shell has the terminal (a stop); the console's mode is
// kept for ApplyConsoleMode.
void LendTerminal();
// The mode found at start, for good: the end of the console.
void RestoreTerminalMode();
// The mode found at start again, when the console has changed it and the mode is still its
// own, and nothing else: safe in a signal handler.
void RestoreFoundModeFromHandler();

} // namespace zank
