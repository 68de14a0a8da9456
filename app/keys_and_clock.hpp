#pragma once

namespace zank {

// The clock starts again from 0 at midnight.
constexpr double SecondsPerDay = 86400;

// The seconds from the clock reading Earlier to the reading Later, taken to lie within the
// day that begins Least seconds after Earlier: a Later that seems to come before that is a
// reading of the next day.
double SecondsBetween(double Earlier, double Later, double Least);

// Takes every key that waits, so that none typed ahead answers the prompt that follows.
void DiscardWaitingKeys();

} // namespace zank
