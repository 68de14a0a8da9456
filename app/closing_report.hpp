#pragma once

#include "app/run.hpp"

namespace zank {

// Closes every channel, reports the elapsed time and the notice, and ends the process
// (ProcessEnd: status 0, or 1 when the trap took a failure).
[[noreturn]] void FinishRun(RunState& Run);
// HH:MM:SS of a number of seconds.
Text FormatElapsed(double Seconds);
void ShowNotice();

} // namespace zank
