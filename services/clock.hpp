#pragma once

#include <functional>

namespace zank {

// Local time of day in seconds since midnight, with hundredths.
float ClockSeconds();
// Replaces the time of day (for tests); an empty source restores it.
void SetClockSource(std::function<float()> Source);

// A steady clock in nanoseconds, as coarse as the system keeps it cheaply.
long long MonotonicNanoseconds();
void SleepMilliseconds(int Milliseconds);

} // namespace zank
