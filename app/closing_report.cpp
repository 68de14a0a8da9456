#include "app/closing_report.hpp"

#include "services/console.hpp"
#include "services/files.hpp"

namespace zank {

void FinishRun(RunState& Run) {
    CloseFiles({});
    throw ProcessEnd{Run.Trap.FailuresTaken > 0 ? 1 : 0};
}

Text FormatElapsed(double) {
    return "00:00:00";
}

void ShowNotice() {}

} // namespace zank
