#pragma once

#include "console/clock.hpp"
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
// In stream input mode the end of standard input ends the process with status 0.
Text PollKey();

// Start and end of the process. The modes are fixed here by isatty on standard output and
// standard input; a console for output only never reads the keyboard nor touches the terminal's
// mode.
enum class ConsoleUse { Dialogue, OutputOnly };
void StartConsole(ConsoleUse Use = ConsoleUse::Dialogue);
// Everything the console owes reaches the terminal or the stream now: before a call that may
// wait, such as opening a file that is a FIFO.
void UpdateDisplay();
// Everything the console owes reaches the terminal or the stream now, and the terminal is left
// in the mode it was found in.
void FlushConsole();
OutputMode ConsoleOutputMode();
InputMode ConsoleInputMode();
// Hands the processor back for a few milliseconds (timed waits must not spin).
void PauseBriefly(int Milliseconds);
// Waits for one keystroke, not echoed; in stream input mode it takes one byte, as PollKey.
void WaitForKey();

// The backends in the modes given, writing to OutputFd and reading from InputFd (a
// pseudo-terminal, a file or a pipe), without the process-wide signal and exit handlers.
void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd);

} // namespace zank
