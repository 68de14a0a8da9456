#include "app/driver.hpp"

#include <exception>
#include <new>

#include "app/closing_report.hpp"
#include "app/error_trap.hpp"
#include "app/usage_screen.hpp"
#include "app/version.hpp"
#include "console/console.hpp"
#include "index/index_pass.hpp"
#include "services/files.hpp"
#include "services/standard_streams.hpp"
#include "sort/group_pass.hpp"
#include "sort/key_sort.hpp"
#include "sort/status_row.hpp"

namespace zank {

namespace {

void ShowBanner(const RunState& Run) {
    PrintLine("");
    PrintText("ZANK - Quorvane");
    PrintLine(Run.VersionText);
    PrintText("Freeware.  (c)");
    PrintText(Run.YearText);
    PrintLine(" Quorvane");
}

// Opening may wait (an output file that is a FIFO waits for its reader): what the console
// owes is shown first.
void OpenBothFiles(const RunState& Run) {
    UpdateDisplay();
    OpenFile(Run.InputFileName, TagChannel, FileMode::LineInput);
    OpenFile(Run.OutputFileName, OutputChannel, FileMode::LineOutput);
}

// The first pass keeps all that the later phases need of the tag file, which is closed after
// it and never opened again: what becomes of the file from then on cannot reach the output,
// and a file deleted meanwhile is not created again.
void SortRun(RunState& Run, const Text& Typed) {
    SplitNames(Run, Typed);
    OpenBothFiles(Run);
    IndexTagFile(Run.Tables, Run.InputName);
    CloseFiles({TagChannel});
    PrintLine(""); // the reading row ends
    BeginStatusRow();
    SortKeys(Run.Tables, Run.KeySort);
    ProcessGroups(Run.Tables, Run.Pivots);
}

// The driver; a failure that escapes the trap, or a fault of the language's library, ends the
// process through AbortRun.
[[noreturn]] void DriveToTheEnd(RunState& Run, const std::vector<Text>& Arguments,
                                LongOption Option) {
    try {
        ProgramDriver(Run, Arguments, Option);
    } catch (const Failure& Caught) {
        AbortRun(Caught, DriverLocation);
    } catch (const std::bad_alloc&) {
        AbortRun("Out of memory", DriverLocation);
    } catch (const std::exception& Caught) {
        AbortRun(Caught.what(), DriverLocation);
    }
}

// A console whose output refused a write (a full disk under a redirected standard output)
// fails the run, though the output file was written whole; a script is told why.
int WithConsoleWriteFailure(int Status) {
    const int Reason = ConsoleWriteFailure();
    if (Reason == 0)
        return Status;
    TellStandardOutputFailure(Reason);
    return Status == 0 ? 1 : Status;
}

} // namespace

LongOption LongOptionOf(const std::vector<Text>& Arguments) {
    const Text Typed = TypedTail(Arguments);
    const TextView FirstWord = TextView(Typed).substr(0, Typed.find(' '));
    if (FirstWord == "--help")
        return LongOption::Help;
    return FirstWord == "--version" ? LongOption::Version : LongOption::None;
}

Text TypedTail(const std::vector<Text>& Arguments) {
    Text Joined;
    for (const Text& Argument : Arguments) {
        if (&Argument != &Arguments.front())
            Joined += ' ';
        Joined += Argument;
    }
    const std::size_t First = Joined.find_first_not_of(' ');
    return First == Text::npos ? Text() : Joined.substr(First);
}

bool IsHelpRequest(TextView CommandTail) {
    const TextView Switch = CommandTail.substr(0, 2);
    if (Switch.empty() || Switch == "-?" || Switch == "/?" || Switch == "-H")
        return true;
    // Every absolute path under /home begins with /H once upper-cased, so /H counts only
    // as a whole first word.
    return Switch == "/H" && (CommandTail.size() == 2 || CommandTail[2] == ' ');
}

void SplitNames(RunState& Run, TextView Typed) {
    std::size_t Length = Typed.size();
    while (Length > 0 && Typed[Length - 1] == ' ')
        --Length;
    const TextView Tail = Typed.substr(0, Length);
    const std::size_t Blank = Tail.find(' ');
    if (Blank == TextView::npos) {
        Run.InputFileName = Text(Tail);
        Run.OutputFileName = Concat(Tail.substr(0, Tail.size() - 1), "1");
    } else {
        Run.InputFileName = Text(Tail.substr(0, Blank));
        const std::size_t Output = Tail.find_first_not_of(' ', Blank);
        Run.OutputFileName = Text(Tail.substr(Output));
    }
    Run.InputName = UpperCase(Run.InputFileName);
}

void ProgramDriver(RunState& Run, const std::vector<Text>& Arguments, LongOption Option) {
    Run.StartTime = ClockSeconds();
    Run.VersionText = Concat(" v", VersionNumber);
    Run.YearText = " 1994";
    InstallErrorTrap(Run);
    RunUnderTrap(Run, [&] {
        ShowBanner(Run);
        CreateTables(Run.Tables);
        CreateKeySortRows(Run.KeySort);
        const Text Typed = TypedTail(Arguments);
        if (Option == LongOption::Help) {
            PrintUsageText();
            throw ProcessEnd{0}; // no wait, no prompt and no report: a Unix tool's help
        }
        if (IsHelpRequest(UpperCase(Typed)))
            ShowUsage(WaitSeconds);
        else if (Option == LongOption::Version)
            throw ProcessEnd{0}; // the banner is the version; no report follows it
        else
            SortRun(Run, Typed);
    });
}

// --help and --version need no keyboard: the terminal's mode is left as it is. The status
// row's fields need a window of at least as many columns as its last field ends in.
int RunProgram(const std::vector<Text>& Arguments) {
    const LongOption Option = LongOptionOf(Arguments);
    StartConsole(Option == LongOption::None ? ConsoleUse::Dialogue : ConsoleUse::OutputOnly,
                 StatusRowLastColumn);
    RunState Run;
    int Status = 0;
    try {
        DriveToTheEnd(Run, Arguments, Option);
    } catch (const ProcessEnd& End) {
        Status = End.Status;
    }
    FlushConsole();
    return WithConsoleWriteFailure(Status);
}

} // namespace zank
