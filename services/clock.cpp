/*
 * Supplies the time of day, from the system clock or a replacement source, and a millisecond
 * pause.
 */
#include "services/clock.hpp"

#include <ctime>
#include <utility>

namespace zank {

namespace {

std::function<float()> ClockSource;

} // namespace

float ClockSeconds() {
    if (ClockSource)
        return ClockSource();
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    std::tm Local{};
    localtime_r(&Now.tv_sec, &Local);
    const long Hundredths = Now.tv_nsec / 10'000'000;
    // Fractions are cut, not rounded: 01:02:03.456 gives 3723.45.
    const double Seconds =
        (((Local.tm_hour * 60.0 + Local.tm_min) * 60 + Local.tm_sec) * 100 + Hundredths) / 100;
    return static_cast<float>(Seconds);
}

void SetClockSource(std::function<float()> Source) {
    ClockSource = std::move(Source);
}

void SleepMilliseconds(int Milliseconds) {
    if (Milliseconds <= 0)
        return;
    // Split because nanoseconds must stay below one second: 1500 becomes 1 s and 500,000,000 ns.
    timespec Pause{Milliseconds / 1000, Milliseconds % 1000 * 1'000'000L};
    nanosleep(&Pause, nullptr);
}

} // namespace zank
