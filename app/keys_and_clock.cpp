/*
 * Measures time across midnight and empties the key queue. With Least 0, readings 86390 and 10
 * differ by -86380, which becomes 20 seconds.
 */
#include "app/keys_and_clock.hpp"

#include "console/console.hpp"

namespace zank {

double SecondsBetween(double Earlier, double Later, double Least) {
    double Difference = Later - Earlier;
    if (Difference < Least)
        Difference += SecondsPerDay;
    return Difference;
}

void DiscardWaitingKeys() {
    while (!PollKey().empty()) {
    }
}

} // namespace zank
