#pragma once

#include "services/clock.hpp"
#include "services/text.hpp"

namespace zank {

// Screen mode: standard output is a terminal. Stream mode: it is redirected.
enum class OutputMode { Screen, Stream };
// Keyboard mode: standard input is a terminal. Stream mode: it is redirected.
enum class InputMode { Keyboard, Stream };

// Every column that the program uses assumes 80 columns, whatever the terminal's width; the
// rows are the terminal's own, 25 when it cannot say (and in stream mode).
constexpr int ScreenWidth = 80;
constexpr int DefaultScreenRows = 25;

// What every phase uses.
void PrintText(TextView s);
void PrintLine(TextView s);
void PrintNumber(int v);
int CursorColumn();
void MoveToColumn(int Column);
// The empty text when no keystroke waits; else one character, or code 0 and a scan code.
// In stream input mode the end of standard input ends the process with status 0.
Text PollKey();

// Start and end of the process.
void StartConsole(); // modes fixed here by isatty on standard output and standard input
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

// Test seams: a console whose output and input are in-memory files.
void StartVirtualConsole(OutputMode Output, InputMode Input);
// The bytes written so far; taking them empties the store.
Text TakeStreamOutput();
// Bytes for PollKey, typed at the keyboard in keyboard mode, or standard input in stream input
// mode (past them, input has ended).
void QueueKey(TextView Bytes);
void QueueInput(TextView Bytes);
// Window row 1 to ScreenRows() - 1 as 80 character codes (screen mode); a cell never written
// reads as a blank.
Text ScreenRowText(int Row);
int CursorRow();
int ScreenRows();

} // namespace zank
