#pragma once

#include <functional>

#include "app/run.hpp"

namespace zank {

// The message of an error code.
Text ErrorText(int Code);
void InstallErrorTrap(RunState& Run);
// Runs Steps under the trap, then the closing report; never returns. A failure in Steps
// or in the closing report prints its message and (re)starts the closing report.
[[noreturn]] void RunUnderTrap(RunState& Run, const std::function<void()>& Steps);
// Stops the process when a failure cannot go to the trap. Ends in ProcessEnd{255}.
[[noreturn]] void AbortRun(TextView Message, TextView Location);
// The message AbortRun shows for a numbered failure.
Text AbortText(int Code);

} // namespace zank
