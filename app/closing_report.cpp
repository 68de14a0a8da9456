#include "app/closing_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.hpp"
#include "services/files.hpp"

namespace zank {

namespace {

// Far beyond any run; keeps the hours within a 64-bit integer.
constexpr double LongestElapsed = 1e12;

// A reading before the start is one after midnight.
double SecondsSince(double StartTime) {
    return SecondsBetween(StartTime, ClockSeconds(), 0);
}

Text TwoDigits(std::int64_t Field) {
    const Text Digits = std::to_string(Field);
    return Field < 10 ? "0" + Digits : Digits;
}

} // namespace

Text FormatElapsed(double Seconds) {
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 and never
    // reaches the integer casts.
    if (!(Seconds >= 0))
        Seconds = 0;
    Seconds = std::min(Seconds, LongestElapsed);
    // For 3725.7 this gives 1 hour, leaving 125.7, then 2 minutes, leaving 5.7: "01:02:05".
    const auto Hours = static_cast<std::int64_t>(std::floor(Seconds / 3600));
    const double AfterHours = Seconds - 3600.0 * static_cast<double>(Hours);
    const auto Minutes = static_cast<std::int64_t>(std::floor(AfterHours / 60));
    const auto WholeSeconds =
        static_cast<std::int64_t>(std::floor(AfterHours - 60.0 * static_cast<double>(Minutes)));
    return TwoDigits(Hours) + ":" + TwoDigits(Minutes) + ":" + TwoDigits(WholeSeconds);
}

void ShowNotice() {
    PrintLine("");
    PrintLine("While we can make no guarantees as the suitability of this");
    PrintLine("program we hope that it is useful.  Comments and questions may");
    PrintLine("be sent electronically to:");
    PrintLine("    Jo Example zank@example.com");
    PrintLine("or via U.S. Snail... ahem, U.S. Mail to:");
    PrintLine("    Quorvane");
    PrintLine("    1 Example Lane");
    PrintLine("    Exampleville, EX 00000");
}

// A run that failed before its output was begun leaves an existing output file as it was:
// the old output may be the user's only sorted copy. A run that completes empties it, since
// an empty result is a result.
void FinishRun(const RunState& Run) {
    if (Run.Trap.FailuresTaken > 0)
        AbandonUnbegunOutput();
    CloseFiles({});
    const double ElapsedSeconds = SecondsSince(Run.StartTime) + 0.5;
    PrintLine("");
    PrintLine("");
    PrintText("ZANK took ");
    PrintText(FormatElapsed(ElapsedSeconds));
    PrintLine(" to do whatever it did.");
    ShowNotice();
    throw ProcessEnd{Run.Trap.FailuresTaken > 0 ? 1 : 0};
}

} // namespace zank
