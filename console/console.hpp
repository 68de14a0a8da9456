#pragma once

#include "console/clock.hpp"
#include "console/screen_rules.hpp"
#include "services/text.hpp"

namespace zank {

// Screen mode: standard output is a terminal. Stream mode: it is redirected.
enum class OutputMode { Screen, Stream };
// Keyboard mode: standard input is a terminal. Stream mode: it is redirected.
enum class InputMode { Keyboard, Stream };

// What every phase uses.
void PrintText(TextView s);
void PrintLine(TextView s);
void PrintNumber(int v);
int CursorColumn();
void MoveToColumn(int Column);
// The empty text when no keystroke waits; else one character, or code 0 and a scan code.
Text PollKey();
// Whether a redirected standard input has run out: every poll from then on is empty.
bool KeyInputEnded();
// Takes every key that waits, so that none typed ahead answers the prompt that follows.
void DiscardWaitingKeys();

// Start and end of the process. The modes are fixed here by isatty on standard output and
// standard input; a console for output only never reads the keyboard, and only a console that
// draws on the keyboard's terminal touches that terminal's mode. StartConsole also sets the
// process-wide handlers: the ending signals, the two signals of a failing write (see
// console/signals.hpp) and the way out at exit, and on a terminal Ctrl-Z, going on after a stop
// and resizes.
enum class ConsoleUse { Dialogue, OutputOnly };
// A terminal of NarrowestWindow to 79 columns gets a window as wide as itself, so that its rows
// break where the terminal breaks them; NarrowestWindow is the last column that the program's
// rows need. By default the rows are of 80 columns on every terminal.
void StartConsole(ConsoleUse Use = ConsoleUse::Dialogue, int NarrowestWindow = ScreenWidth);
// Everything the console owes reaches the terminal or the stream now: before a call that may
// wait, such as opening a file that is a FIFO.
void UpdateDisplay();
// Everything the console owes reaches the terminal or the stream now, and the terminal is left
// in the mode it was found in; an ending signal that came meanwhile then ends the process.
void FlushConsole();
OutputMode ConsoleOutputMode();
InputMode ConsoleInputMode();
// The errno of the write that the console's output refused (a full disk, an I/O error), after
// which the console writes nothing more; 0 when there was none, or when the reader of a pipe
// had gone.
int ConsoleWriteFailure();
// Hands the processor back for a few milliseconds (timed waits must not spin).
void PauseBriefly(int Milliseconds);
// Waits for one keystroke, not echoed; in stream input mode it takes one byte, as PollKey.
void WaitForKey();

// The backends in the modes given, writing to OutputFd and reading from InputFd (a
// pseudo-terminal, a file or a pipe). Sets no process-wide handler; rows of 80 columns on every
// terminal, or of NarrowestWindow and more, as StartConsole.
void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd,
                    int NarrowestWindow = ScreenWidth);

} // namespace zank
