#pragma once

#include "console/console.hpp"

namespace zank::testing {

// The console's real backends on two in-memory files: one that takes the output and one that
// holds the input. In screen mode the output is what a terminal would receive.
void StartVirtualConsole(OutputMode Output, InputMode Input);
// The bytes written so far; taking them empties the store.
Text TakeStreamOutput();
// Bytes for PollKey: typed at the keyboard in keyboard mode, or standard input in stream input
// mode (past them, input has ended).
void QueueInput(TextView Bytes);
inline void QueueKey(TextView Bytes) {
    QueueInput(Bytes);
}

} // namespace zank::testing
