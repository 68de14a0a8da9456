#pragma once

#include "services/text.hpp"

namespace zank {

// Screen mode: standard output is a terminal. Stream mode: it is redirected.
enum class OutputMode { Screen, Stream };
// Keyboard mode: standard input is a terminal. Stream mode: it is redirected.
enum class InputMode { Keyboard, Stream };

constexpr int ScreenWidth = 80;
constexpr int WindowRows = 24;

// What every phase uses.
void PrintText(TextView s);
void PrintLine(TextView s);
void PrintNumber(int v);
int CursorColumn();
void MoveToColumn(int Column);
// The empty text when no keystroke waits; else one character, or code 0 and a scan code.
// In stream input mode the end of standard input ends the process with status 0.
Text PollKey();
// Local time of day in seconds, with hundredths.
float ClockSeconds();

// Start and end of the process.
void StartConsole(); // modes fixed here by isatty on standard output and standard input
void FlushConsole(); // everything the console owes reaches the terminal or the stream now
OutputMode ConsoleOutputMode();
InputMode ConsoleInputMode();
// Hands the processor back for a few milliseconds (timed waits must not spin).
void PauseBriefly(int Milliseconds);
// Waits for one keystroke, not echoed (keyboard mode only).
void WaitForKey();

// Test seams: an in-process console with no terminal and no standard input.
void StartVirtualConsole(OutputMode Output, InputMode Input);
// The real backends in the modes given, writing to OutputFd and reading from InputFd (a
// pseudo-terminal or a file), without the process-wide signal and exit handlers.
void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd);
// The bytes written so far in stream output mode; taking them empties the store.
Text TakeStreamOutput();
// Window row 1-24 as 80 character codes (screen mode); a cell never written reads as a blank.
Text ScreenRowText(int Row);
int CursorRow();
// Replaces the time of day; nullptr restores it.
void SetClockSource(float (*Source)());
// One keystroke (one character, or code 0 and a scan code) for PollKey in keyboard mode.
void QueueKey(TextView KeyText);
// Bytes of standard input for PollKey in stream input mode; past them, input has ended.
void QueueInput(TextView Bytes);

} // namespace zank
