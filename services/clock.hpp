#pragma once

#include <ctime>
#include <functional>

namespace zank {

// Local time of day in seconds since midnight, with hundredths.
float ClockSeconds();
// Replaces the time of day (for tests); an empty source restores it.
void SetClockSource(std::function<float()> Source);

// A steady clock in nanoseconds, as coarse as the system keeps it cheaply.
inline long long MonotonicNanoseconds() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    return Now.tv_sec * 1'000'000'000LL + Now.tv_nsec;
}
void SleepMilliseconds(int Milliseconds);

} // namespace zank
