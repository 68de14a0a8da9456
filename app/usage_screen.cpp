#include "app/usage_screen.hpp"

#include "app/run.hpp"
#include "services/console.hpp"

namespace zank {

namespace {

constexpr double SecondsPerDay = 86400;
constexpr int PollPauseMilliseconds = 5;

void PrintQuoted(TextView Quoted) {
    const Text QuotationMark = CharText(34);
    PrintText(QuotationMark);
    PrintText(Quoted);
    PrintText(QuotationMark);
}

void PrintUsageText() {
    PrintLine("");
    PrintLine("Useage:");
    PrintLine("ZANK <d:\\path>TAGFILE.EXT <d:\\path\\OUTFILE.EXT>");
    PrintLine("If there is no path selected TAGFILE.EXT must be in the current directory.");
    PrintLine("If there is no OUTFILE.EXT selected then the TAGFILE.EXT will be used with the");
    PrintLine("last charecter changed to a 1.");
    PrintLine("");
    PrintLine("ZANK will not overwrite the orrigional file.  At this time there are no other");
    PrintLine("options.  You should also note that only true duplicates are deleted.  Near");
    PrintText("duplicates (such as the difference between ");
    PrintQuoted("FLW:");
    PrintText(" and ");
    PrintQuoted("FLW -");
    PrintLine(") are not deleted.");
    PrintLine("");
    PrintText("ZANK does contain logic to ignore ");
    PrintQuoted("... ");
    PrintLine(" and will process lines with them as");
    PrintText("if the ");
    PrintQuoted("... ");
    PrintText(" was not there.  At the same time, it does not delete the ");
    PrintQuoted("... ");
    PrintLine(".");
}

// The clock starts again from 0 at midnight. Before it does, a deadline lies at most
// WaitSeconds ahead; a deadline far ahead means that the clock has passed midnight.
double SecondsLeft(float WaitDeadline) {
    double Left = static_cast<double>(WaitDeadline) - static_cast<double>(ClockSeconds());
    if (Left > SecondsPerDay / 2)
        Left -= SecondsPerDay;
    return Left;
}

void WaitForKeyOrDeadline(float WaitDeadline) {
    while (SecondsLeft(WaitDeadline) > 0) {
        if (!PollKey().empty())
            return;
        PauseBriefly(PollPauseMilliseconds);
    }
}

} // namespace

void ShowUsage() {
    PrintUsageText();
    const float WaitDeadline =
        static_cast<float>(static_cast<double>(ClockSeconds()) + WaitSeconds);
    while (!PollKey().empty()) {
    }
    PrintLine("");
    PrintText("Press any key to continue or wait");
    PrintNumber(WaitSeconds);
    PrintText("seconds");
    WaitForKeyOrDeadline(WaitDeadline);
}

} // namespace zank
