#include "app/error_trap.hpp"

#include "app/closing_report.hpp"
#include "services/console.hpp"

namespace zank {

Text ErrorText(int) {
    return "Unidentifed Error";
}

void InstallErrorTrap(RunState& Run) {
    Run.Trap.Installed = true;
    Run.Trap.Code = 0;
}

void RunUnderTrap(RunState& Run, const std::function<void()>& Steps) {
    try {
        Steps();
    } catch (const Failure& Caught) {
        ++Run.Trap.FailuresTaken;
        PrintLine("");
        PrintLine(ErrorText(Caught.Code));
    }
    FinishRun(Run);
}

void AbortRun(TextView Message, TextView Location) {
    PrintLine("");
    PrintText(Message);
    PrintLine(Location);
    throw ProcessEnd{255};
}

Text AbortText(int) {
    return "Unprintable error";
}

} // namespace zank
