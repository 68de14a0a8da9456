/*
 * Checks the error texts and the way a failure travels from a run's steps to its end status.
 * ErrorText has a message for many codes, AbortText for fewer of them. Steps run under the trap: a
 * failure abandons them, prints its message and leads on to the closing report, with status 1 at
 * the end. A failure that the trap cannot take, or that comes back in every pass of the report,
 * ends through AbortRun with status 255. The tests read the result from the console's bytes and
 * from the state that the trap keeps in the run.
 */
#include "app/error_trap.hpp"

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "support/raised.hpp"
#include "support/scripted_clock.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using testing::EndStatusOf;

// The codes of the fall-back lie on all sides of the table: -1 and 0 below it, 15, 60 and 77 in
// its gaps, 90 and 255 above it.
TEST(ErrorText, MessagesAndTheFallBack) {
    struct Case {
        int Code;
        const char* Message;
    };
    // Every message of the table, then codes that it skips.
    const Case Cases[] = {
        {1, "NEXT without FOR"},
        {2, "Syntax error"},
        {3, "RETURN without GOSUB"},
        {4, "Out of DATA"},
        {5, "Illegal function call"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {8, "Label not defined"},
        {9, "Subscript out of range"},
        {10, "Duplicate definition"},
        {11, "Division by zero"},
        {12, "Illegal in direct mode"},
        {13, "Type mismatch"},
        {14, "Out of string space"},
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
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {56, "FIELD statement active"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {59, "Bad record length"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {63, "Bad record number"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {69, "Communication-buffer overflow"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {73, "Feature unavailable"},
        {74, "Rename across disks"},
        {75, "Path/File access error"},
        {76, "Path not found"},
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
        {0, "Unidentifed Error"},
        {15, "Unidentifed Error"},
        {60, "Unidentifed Error"},
        {77, "Unidentifed Error"},
        {90, "Unidentifed Error"},
        {255, "Unidentifed Error"},
        {-1, "Unidentifed Error"},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(ErrorText(Each.Code), Each.Message) << Each.Code;
}

// Codes 1 to 89 less the 25 skipped ones leave 64. The count goes on to 255, so a message added
// above 89 breaks it just as one lost below does.
TEST(ErrorText, HoldsSixtyFourCodesAndSkipsTheOthers) {
    const int Skipped[] = {15, 21, 22, 23, 28, 31, 32, 34, 36, 39, 41, 42, 43,
                           44, 45, 46, 47, 48, 49, 60, 65, 66, 77, 78, 79};
    int Known = 0;
    for (int Code = 1; Code <= 255; ++Code)
        if (ErrorText(Code) != "Unidentifed Error")
            ++Known;
    EXPECT_EQ(Known, 64);
    for (int Code : Skipped)
        EXPECT_EQ(ErrorText(Code), "Unidentifed Error") << Code;
}

// The list holds 43 codes. An equal count, together with the check of each listed code, shows that
// no other code from -1 to 256 has a text of its own.
TEST(AbortText, ShowsOnlyTheListedCodes) {
    const int Listed[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 13, 14, 16, 19, 20, 24,
                          25, 27, 40, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 61, 62,
                          63, 64, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 80};
    int Printable = 0;
    for (int Code = -1; Code <= 256; ++Code)
        if (AbortText(Code) != "Unprintable error") {
            ++Printable;
            // Where an abort shows a text at all, it must be the same as the trap's message for
            // that code.
            EXPECT_EQ(AbortText(Code), ErrorText(Code));
        }
    EXPECT_EQ(Printable, static_cast<int>(std::size(Listed)));
    for (int Code : Listed)
        EXPECT_NE(AbortText(Code), "Unprintable error") << Code;
    // ErrorText has messages for 1, 8 and 81, yet an abort does not show them.
    EXPECT_EQ(AbortText(1), "Unprintable error");
    EXPECT_EQ(AbortText(8), "Unprintable error");
    EXPECT_EQ(AbortText(81), "Unprintable error");
}

// Gives each test a console whose output it can take, a clock that stands still and a run with the
// trap installed. A test that needs a failing clock sets its own after SetUp.
class TrapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
        testing::SetScriptedClock([this] { return SteadyClock(); });
        // The same as the steady clock's reading, so that no time passes between the start and the
        // closing report.
        Run.StartTime = 100;
        InstallErrorTrap(Run);
    }
    // The clock's callback holds the address of this fixture, so it must be taken out before the
    // fixture is destroyed.
    void TearDown() override { testing::SetScriptedClock(nullptr); }

    // The console up to the closing report's first row.
    static Text BeforeReport(const Text& Console) {
        return Console.substr(0, Console.find("ZANK took "));
    }

    // Clock readings for the closing report; each source counts its calls.
    float SteadyClock() {
        ++ClockCalls;
        return 100;
    }
    // Breaks the first pass of the closing report and lets the second one finish.
    float FailsOnceClock() {
        if (++ClockCalls == 1)
            Raise(Fault::DiskFull);
        return 100;
    }
    float AlwaysFailingClock() {
        ++ClockCalls;
        Raise(6); // Overflow
    }

    RunState Run;
    // The closing report reads the clock once in a pass, so this also counts the passes: 2 after a
    // single failure, ClosingPassLimit when every reading fails.
    int ClockCalls = 0;
};

// Two row ends come before the report: the first ends the row of the steps' text, the second
// leaves an empty row.
TEST_F(TrapTest, ARunWithoutFailureEndsWithStatusZero) {
    EXPECT_EQ(EndStatusOf([&] { RunUnderTrap(Run, [] { PrintText("Now processing:"); }); }), 0);
    const Text Console = testing::TakeStreamOutput();
    EXPECT_EQ(BeforeReport(Console), "Now processing:\r\n\r\n");
    EXPECT_EQ(Run.Trap.FailuresTaken, 0);
}

TEST_F(TrapTest, AFailureAbandonsTheStepsAndPrintsItsMessage) {
    bool RanOn = false;
    const int Status = EndStatusOf([&] {
        RunUnderTrap(Run, [&] {
            PrintText("Reading TAGS.TXT line:");
            PrintNumber(12);
            Raise(Fault::DiskFull);
            // Reached only if Raise returned, which would let the steps go on after their failure.
            RanOn = true;
        });
    });
    EXPECT_EQ(Status, 1);
    EXPECT_FALSE(RanOn);
    // PrintNumber sets a blank on each side of 12. Then come a row end, the message with its own
    // row end, and the two row ends that also precede the report of a run without failure.
    EXPECT_EQ(BeforeReport(testing::TakeStreamOutput()),
              "Reading TAGS.TXT line: 12 \r\nDisk full\r\n\r\n\r\n");
    // The trap must be free again at the end, because ErrorTrap aborts on a failure that comes
    // while Busy is set.
    EXPECT_FALSE(Run.Trap.Busy);
}

// The row end ahead of the message is sent even when nothing stands on the cursor's row, so that
// row stays empty.
TEST_F(TrapTest, AFailureAtColumnOneLeavesAnEmptyRow) {
    EXPECT_EQ(EndStatusOf([&] { RunUnderTrap(Run, [] { Raise(Fault::FileNotFound); }); }), 1);
    EXPECT_EQ(BeforeReport(testing::TakeStreamOutput()), "\r\nFile not found\r\n\r\n\r\n");
}

TEST_F(TrapTest, AFailureInTheClosingReportRunsItAgainAndReportsOnce) {
    testing::SetScriptedClock([this] { return FailsOnceClock(); });
    EXPECT_EQ(EndStatusOf([&] { RunUnderTrap(Run, [] { PrintText("Now processing:"); }); }), 1);
    const Text Console = testing::TakeStreamOutput();
    // The broken pass has left no row ends ahead of the message, so the clock must be read before
    // the report prints anything.
    EXPECT_EQ(BeforeReport(Console), "Now processing:\r\nDisk full\r\n\r\n\r\n");
    // The first and the last match are at the same place: the broken pass did not leave a second
    // report.
    EXPECT_EQ(Console.find("ZANK took "), Console.rfind("ZANK took "));
    EXPECT_EQ(ClockCalls, 2);
}

TEST_F(TrapTest, AFailureThatKeepsComingBackEndsThroughAbortRun) {
    testing::SetScriptedClock([this] { return AlwaysFailingClock(); });
    EXPECT_EQ(EndStatusOf([&] { RunUnderTrap(Run, [] {}); }), 255);
    Text Expected;
    // Each pass but the last prints the message and tries again, and the last one aborts. With a
    // limit of 3, two Overflow rows would stand ahead of the abort's row.
    for (int Pass = 1; Pass < ClosingPassLimit; ++Pass)
        Expected += "\r\nOverflow\r\n";
    Expected += "\r\nOverflow in ZANK (closing report)\r\n";
    EXPECT_EQ(testing::TakeStreamOutput(), Expected);
    EXPECT_EQ(ClockCalls, ClosingPassLimit);
}

// A busy trap refuses even a code it knows, and a free one refuses 0 and 256. Code 1 shows that
// the words come from AbortText, since ErrorText would give "NEXT without FOR".
TEST_F(TrapTest, FailuresTheTrapCannotTakeEndThroughAbortRun) {
    struct Case {
        bool Busy;
        int Code;
        const char* Console;
    };
    const Case Cases[] = {
        {true, Fault::DiskFull, "\r\nDisk full in ZANK (error trap)\r\n"},
        {true, 1, "\r\nUnprintable error in ZANK (error trap)\r\n"},
        {false, 0, "\r\nUnprintable error in ZANK (error trap)\r\n"},
        {false, 256, "\r\nUnprintable error in ZANK (error trap)\r\n"},
    };
    for (const Case& Each : Cases) {
        // A new state for each case keeps the Busy flag set here away from the next case and from
        // the fixture's run.
        RunState Fresh;
        Fresh.Trap.Busy = Each.Busy;
        EXPECT_EQ(
            EndStatusOf([&] { ErrorTrap(Fresh, Failure{static_cast<ErrorCode>(Each.Code)}); }), 255)
            << Each.Code;
        EXPECT_EQ(testing::TakeStreamOutput(), Each.Console) << Each.Code;
    }
}

TEST_F(TrapTest, AbortRunWaitsForAKeyOnlyOnATerminal) {
    // The output is a stream in both pairs. A keyboard as input then changes neither the text nor
    // the status 255.
    const std::pair<OutputMode, InputMode> Modes[] = {
        {OutputMode::Stream, InputMode::Keyboard},
        {OutputMode::Stream, InputMode::Stream},
    };
    for (const auto& [Output, Input] : Modes) {
        testing::StartVirtualConsole(Output, Input);
        EXPECT_EQ(EndStatusOf([] { AbortRun("Out of memory", " in ZANK"); }), 255);
        EXPECT_EQ(testing::TakeStreamOutput(), "\r\nOut of memory in ZANK\r\n");
    }
}

} // namespace
} // namespace zank
