#pragma once

namespace zank {

// The keyboard's terminal and its modes. The mode found at start is restored at the end; in
// between the terminal rests in it, or in it with echo off (Quiet), and a key poll puts it in
// the polling mode: keys one at a time, not echoed, no waiting. Without a terminal (Fd not one)
// every mode change does nothing.
void AdoptTerminal(int Fd, bool Quiet);
// Whether a terminal was adopted, and whether this process is in its foreground: a process
// in the background that sets its terminal's mode is stopped for it.
bool TerminalAdopted();
bool InForeground();

void EnterKeyMode();
void LeaveKeyMode();
bool InKeyMode();
// The polling mode for a moment, whatever the console's mode: for the answer of the terminal.
void EnterAnswerMode();
// The polling mode without the keys that act (interrupt, stop, flow control): for bytes given
// back to the terminal's queue, which then go through unchanged.
void EnterGiveBackMode();
// The console's own mode again: after a stop, or after the answer.
void ApplyConsoleMode();
// The mode found at start while the shell has the terminal (a stop); the console's mode is
// kept for ApplyConsoleMode.
void LendTerminal();
// The mode found at start, for good: the end of the console.
void RestoreTerminalMode();
// The mode found at start again, when the console has changed it, and nothing else: safe in a
// signal handler.
void RestoreFoundModeFromHandler();

} // namespace zank
