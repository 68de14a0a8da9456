#pragma once

namespace zank {

// The local time of day in seconds since midnight, with hundredths, as single precision.
float ClockSeconds();
// What ClockSeconds gives: the time of day read from the system.
float SystemClockSeconds();
// The clock starts again from 0 at midnight.
constexpr double SecondsPerDay = 86400;
// The seconds from the clock reading Earlier to the reading Later, taken to lie within the day
// that begins Least seconds after Earlier: a Later that seems to come before that is a reading
// of the next day.
double SecondsBetween(double Earlier, double Later, double Least);
// The clock's value for a time of day: (((h * 60 + m) * 60 + s) * 100 + f) / 100, worked out in
// double precision and rounded once to single precision.
float ClockSecondsOf(int Hours, int Minutes, int Seconds, int Hundredths);

// A steady clock in nanoseconds, as coarse as the system keeps it cheaply.
long long MonotonicNanoseconds();
// The milliseconds from now until Deadline (a steady clock reading), 0 once it has passed.
int MillisecondsUntil(long long Deadline);
long long DeadlineAfter(int Milliseconds);
// Hands the processor back for that long; a signal that comes meanwhile is acted on, and the
// pause goes on for the time left.
void SleepMilliseconds(int Milliseconds);

} // namespace zank
