#pragma once

// What the process's standard streams are to each other, and the lines that a script reads on
// standard error.
#include "services/text.hpp"

namespace zank {

// Whether Descriptor is a terminal and standard output is that same terminal, by whatever
// name it was opened (/dev/tty, the terminal's own /dev/pts/N, /dev/stdout).
bool IsStandardOutputTerminal(int Descriptor);

// Whether standard error is a stream of its own: neither the console's terminal nor the file
// or pipe that standard output goes to (2>&1). Only then is a failure also told there.
bool StandardErrorApart();

// "zank: NAME: REASON (MESSAGE)" on standard error when it is apart: NAME as typed, its
// control bytes written as escapes, and REASON the system's text for the errno Reason; each
// left out, with what joins it, when it is empty or 0.
void TellFailure(TextView Name, int Reason, TextView Message);
// "zank: standard output: REASON" on standard error when it is apart.
void TellStandardOutputFailure(int Reason);

// The line that TellFailure writes, for the tests.
Text FailureLine(TextView Name, int Reason, TextView Message);

} // namespace zank
