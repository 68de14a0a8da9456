#include "app/usage_screen.hpp"

#include "console/console.hpp"

namespace zank {

namespace {

// Keeps the wait from spinning on the processor, yet short enough that a key seems to act at once.
constexpr int PollPauseMilliseconds = 5;

void PrintQuoted(TextView Quoted) {
    const Text QuotationMark = CharText(34);
    PrintText(QuotationMark);
    PrintText(Quoted);
    PrintText(QuotationMark);
}

} // namespace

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

namespace {

// The deadline lies at most WaitSeconds ahead, so a reading more than half a day before it
// is one after midnight.
bool BeforeDeadline(float WaitDeadline) {
    // With a deadline of 86405, a reading of 2 gives -86403, below -43200, so a day is added: -3,
    // still waiting. At reading 5 the result is 0 and the wait ends.
    return SecondsBetween(WaitDeadline, ClockSeconds(), -SecondsPerDay / 2) < 0;
}

// A redirected standard input that ran out ends the run as its normal end does, at once,
// and nothing more is shown.
void EndAtEndOfInput() {
    if (KeyInputEnded())
        throw ProcessEnd{0};
}

void WaitForKeyOrDeadline(float WaitDeadline) {
    while (BeforeDeadline(WaitDeadline)) {
        if (!PollKey().empty())
            return;
        EndAtEndOfInput();
        PauseBriefly(PollPauseMilliseconds);
    }
}

} // namespace

void ShowUsage(int WaitSeconds) {
    PrintUsageText();
    const float WaitDeadline =
        static_cast<float>(static_cast<double>(ClockSeconds()) + WaitSeconds);
    DiscardWaitingKeys();
    EndAtEndOfInput();
    PrintLine("");
    PrintText("Press any key to continue or wait");
    PrintNumber(WaitSeconds);
    PrintText("seconds");
    WaitForKeyOrDeadline(WaitDeadline);
}

} // namespace zank
