// ClockSeconds stands alone in its file, so that a test program can link a clock of its own in
// its place.
#include "console/clock.hpp"

namespace zank {

float ClockSeconds() {
    return SystemClockSeconds();
}

} // namespace zank
