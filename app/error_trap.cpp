/*
 * Turns a failure thrown during a run into a message and an exit status. RunUnderTrap runs the
 * steps and passes a Failure to ErrorTrap, which reports it and counts it in Run.Trap; the closing
 * report then reads that count to choose status 0 or 1. A failure the trap cannot take goes to
 * AbortRun, which reports it, closes the channels and throws ProcessEnd{255}. InstallErrorTrap
 * comes first, since it clears the count.
 */
#include "app/error_trap.hpp"

#include <exception>

#include "app/closing_report.hpp"
#include "console/console.hpp"
#include "services/files.hpp"
#include "services/standard_streams.hpp"

namespace zank {

namespace {

struct MessageEntry {
    int Code;
    const char* Text;
};

// Every code the table holds; those that the program raises are named by Fault.
constexpr MessageEntry MessageTable[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {Fault::IllegalFunctionCall, "Illegal function call"},
    {6, "Overflow"},
    {Fault::OutOfMemory, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {Fault::OutOfStringSpace, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {Fault::BadFileNameOrNumber, "Bad file name or number"},
    {Fault::FileNotFound, "File not found"},
    {Fault::BadFileMode, "Bad file mode"},
    {Fault::FileAlreadyOpen, "File already open"},
    {56, "FIELD statement active"},
    {Fault::DeviceIOError, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {Fault::DiskFull, "Disk full"},
    {Fault::InputPastEndOfFile, "Input past end of file"},
    {63, "Bad record number"},
    {Fault::BadFileName, "Bad file name"},
    {Fault::TooManyFiles, "Too many files"},
    {Fault::DeviceUnavailable, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {Fault::PermissionDenied, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {Fault::PathFileAccessError, "Path/File access error"},
    {Fault::PathNotFound, "Path not found"},
    {80, "Feature removed"},
    {81, "Invalid name"},
    {82, "Table not found"},
    {83, "Index not found"},
    {84, "Invalid column"},
    {85, "No current record"},
    {86, "Duplicate value for unique index"},
    {87, "Invalid operation on null index"},
    {88, "Database needs repair"},
    {89, "Insufficient ISAM buffers"},
};

// The codes whose message AbortRun can show; every other code is unprintable there.
struct CodeRange {
    // Both ends belong to the range, so {16, 16} admits the single code 16.
    int First;
    int Last;
};

constexpr CodeRange PrintableWhenAborting[] = {
    {2, 7},   {9, 11},  {13, 14}, {16, 16}, {19, 20}, {24, 25},
    {27, 27}, {40, 40}, {50, 59}, {61, 64}, {67, 76}, {80, 80},
};

constexpr int HighestCode = 255;

bool IsPrintableWhenAborting(int Code) {
    for (const CodeRange& Range : PrintableWhenAborting)
        if (Code >= Range.First && Code <= Range.Last)
            return true;
    return false;
}

// An output file that the run had not begun keeps its old content.
void CloseEveryChannel() {
    // Nothing caught here goes further, so AbortTelling still reaches its ProcessEnd{255} when
    // closing fails.
    try {
        AbandonUnbegunOutput();
        CloseFiles({});
    } catch (const Failure&) {
        // The process is stopping; what could not be closed stays as it is.
    } catch (const std::exception&) {
    }
}

void WaitForReturnKey() {
    PrintLine("");
    PrintText("Hit any key to return to system");
    // Polling before the pause too keeps the keys typed during it from being echoed.
    DiscardWaitingKeys();
    PauseBriefly(300);
    // Keys typed during the 300 ms pause are dropped, so that they do not answer the prompt before
    // it has been read.
    DiscardWaitingKeys();
    WaitForKey();
    DiscardWaitingKeys();
    PrintLine("");
}

// The message and its location, Cause's name and reason told on standard error beside it.
[[noreturn]] void AbortTelling(TextView Message, TextView Location, const Failure& Cause) {
    // The message goes out before the channels are closed, so trouble in closing cannot hide it.
    PrintLine("");
    PrintText(Message);
    PrintLine(Location);
    TellFailure(Cause.Name, Cause.Reason, Message);
    CloseEveryChannel();
    // Both ends must be a terminal: a redirected run would otherwise stop at a prompt that nobody
    // sees or answers.
    if (ConsoleOutputMode() == OutputMode::Screen && ConsoleInputMode() == InputMode::Keyboard)
        WaitForReturnKey();
    throw ProcessEnd{255};
}

} // namespace

Text ErrorText(int Code) {
    for (const MessageEntry& Each : MessageTable)
        if (Each.Code == Code)
            return Each.Text;
    return "Unidentifed Error";
}

// The ranges are tested before the table. Code 11 gives "Division by zero", but code 1 gives
// "Unprintable error" although the table has a message for it.
Text AbortText(int Code) {
    return IsPrintableWhenAborting(Code) ? ErrorText(Code) : Text("Unprintable error");
}

void InstallErrorTrap(RunState& Run) {
    Run.Trap = TrapState{};
}

void ErrorTrap(RunState& Run, const Failure& Taken) {
    const int Code = Taken.Code;
    // A failure with code 0 or 256 stops the run here, before it is counted.
    if (Run.Trap.Busy || Code < 1 || Code > HighestCode)
        AbortRun(Taken, TrapLocation);
    // Set before the printing below, which can itself fail.
    Run.Trap.Busy = true;
    ++Run.Trap.FailuresTaken;
    try {
        const Text Message = ErrorText(Code);
        PrintLine("");
        PrintLine(Message);
        TellFailure(Taken.Name, Taken.Reason, Message);
    } catch (const Failure& Again) {
        // The message shown is that of the second failure, met while the first was being reported.
        // Busy stays set, as AbortRun does not return.
        AbortRun(Again, TrapLocation);
    }
    Run.Trap.Busy = false;
}

// A failure ends Steps for good; the steps after it are not resumed. Only Failure is caught, so a
// ProcessEnd thrown by Steps, as for --help, passes through and skips the closing report.
void RunUnderTrap(RunState& Run, const std::function<void()>& Steps) {
    try {
        Steps();
    } catch (const Failure& Caught) {
        ErrorTrap(Run, Caught);
    }
    // FinishRun never returns, so the loop is left only by an exception.
    for (int Pass = 1;; ++Pass) {
        try {
            FinishRun(Run);
        } catch (const Failure& Caught) {
            // With a limit of 4, failures in passes 1 to 3 go to the trap and the report starts
            // again; one in pass 4 aborts.
            if (Pass >= ClosingPassLimit)
                AbortRun(Caught, ClosingLocation);
            ErrorTrap(Run, Caught);
        }
    }
}

// Message is shown as given, without the filter that AbortText applies to numbered failures.
void AbortRun(TextView Message, TextView Location) {
    AbortTelling(Message, Location, Failure{0});
}

void AbortRun(const Failure& Cause, TextView Location) {
    AbortTelling(AbortText(Cause.Code), Location, Cause);
}

} // namespace zank
