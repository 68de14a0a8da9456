#pragma once

#include "app/run.hpp"

namespace zank {

// The usage text, held until a key is pressed or WaitSeconds have passed.
void ShowUsage(RunState& Run);

} // namespace zank
