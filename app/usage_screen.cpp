#include "app/usage_screen.hpp"

#include "services/console.hpp"

namespace zank {

void ShowUsage(RunState&) {
    PrintLine("Useage:");
}

} // namespace zank
