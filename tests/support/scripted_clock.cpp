// Linked into the test program itself, not into the support library, so that its ClockSeconds
// stands in for the program's.
#include "support/scripted_clock.hpp"

#include <utility>

#include "console/clock.hpp"

namespace zank {

namespace {

std::function<float()> Script;

} // namespace

float ClockSeconds() {
    return Script ? Script() : SystemClockSeconds();
}

void testing::SetScriptedClock(std::function<float()> Source) {
    Script = std::move(Source);
}

} // namespace zank
