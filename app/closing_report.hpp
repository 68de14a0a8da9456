#pragma once

#include "app/run.hpp"

namespace zank {

// Closes every channel, reports the elapsed time and the notice, and ends the process:
// ProcessEnd{0}, or ProcessEnd{1} when the trap took a failure during the run.
[[noreturn]] void FinishRun(const RunState& Run);
// HH:MM:SS of a number of seconds, whole seconds rounded down. Hours take more than two
// digits from 100 on; a negative number of seconds shows as 00:00:00.
Text FormatElapsed(double Seconds);
// The nine rows of the closing notice.
void ShowNotice();

} // namespace zank
