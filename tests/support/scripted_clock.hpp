#pragma once

#include <functional>

namespace zank::testing {

// The test program's clock, linked in place of the program's own: ClockSeconds gives what
// Source gives, or the time of day while no source is set (an empty one restores it).
void SetScriptedClock(std::function<float()> Source);

} // namespace zank::testing
