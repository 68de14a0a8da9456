#pragma once

#include <functional>

#include "app/run.hpp"

namespace zank {

// The message of an error code; "Unidentifed Error" for a code the table lacks.
Text ErrorText(int Code);
// Puts the trap in force: no failure is being handled and none has been taken yet. The
// failures of the steps that RunUnderTrap runs go to ErrorTrap.
void InstallErrorTrap(RunState& Run);
// Takes a failure: a line end and the code's message, which standard error is told too when
// it is apart from the console, with the file's name and the system's reason. A failure it
// cannot take (already busy, or no code from 1 to 255) ends the process through AbortRun.
void ErrorTrap(RunState& Run, const Failure& Taken);
// Runs Steps under the trap, then the closing report; never returns. A failure in Steps
// or in the closing report goes to the trap, and the closing report starts again.
[[noreturn]] void RunUnderTrap(RunState& Run, const std::function<void()>& Steps);
// Stops the process when a failure cannot go to the trap: the message and its location (the
// message told on standard error too, as the trap tells it), every channel closed but an
// output not yet begun, which keeps its old content, a key wait on a terminal, then
// ProcessEnd{255}.
[[noreturn]] void AbortRun(TextView Message, TextView Location);
// For a failure that carries its code, its file's name and its reason: AbortText's message.
[[noreturn]] void AbortRun(const Failure& Cause, TextView Location);
// The message AbortRun shows for a numbered failure.
Text AbortText(int Code);
// Where AbortRun says that a failure came from: the driver, the error trap, the closing report.
constexpr TextView DriverLocation = " in ZANK";
constexpr TextView TrapLocation = " in ZANK (error trap)";
constexpr TextView ClosingLocation = " in ZANK (closing report)";

// Passes of the closing report after which a failure that keeps coming back ends the run
// through AbortRun.
constexpr int ClosingPassLimit = 4;

} // namespace zank
