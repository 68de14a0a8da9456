/*
 * Turns the system's real-time clock into seconds since local midnight, and its monotonic clock
 * into deadlines that setting the time cannot move.
 */
#include "console/clock.hpp"

#include <ctime>

#include "services/system_calls.hpp"

namespace zank {

float SystemClockSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    std::tm Local{};
    localtime_r(&Now.tv_sec, &Local);
    return ClockSecondsOf(Local.tm_hour, Local.tm_min, Local.tm_sec,
                          static_cast<int>(Now.tv_nsec / 10'000'000));
}

float ClockSecondsOf(int Hours, int Minutes, int Seconds, int Hundredths) {
    // The 60.0 makes the sum and the division double, so hundredths survive until the cast.
    return static_cast<float>((((Hours * 60.0 + Minutes) * 60 + Seconds) * 100 + Hundredths) / 100);
}

double SecondsBetween(double Earlier, double Later, double Least) {
    const double Difference = Later - Earlier;
    // From 86399 to 1 with Least 0, the difference -86398 becomes 2.
    return Difference < Least ? Difference + SecondsPerDay : Difference;
}

long long MonotonicNanoseconds() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    return Now.tv_sec * 1'000'000'000LL + Now.tv_nsec;
}

int MillisecondsUntil(long long Deadline) {
    const long long Left = Deadline - MonotonicNanoseconds();
    // Rounded up: 1 nanosecond left still gives 1, so 0 means the deadline is reached.
    return Left > 0 ? static_cast<int>((Left + 999'999) / 1'000'000) : 0;
}

long long DeadlineAfter(int Milliseconds) {
    return MonotonicNanoseconds() + Milliseconds * 1'000'000LL;
}

void SleepMilliseconds(int Milliseconds) {
    if (Milliseconds <= 0)
        return;
    timespec Pause{Milliseconds / 1000, Milliseconds % 1000 * 1'000'000L};
    // An interrupted nanosleep writes the time left into Pause, so the repeated call sleeps only
    // the remainder.
    RetryInterrupted([&] { return nanosleep(&Pause, &Pause); });
}

} // namespace zank
