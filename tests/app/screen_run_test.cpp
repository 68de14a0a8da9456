// Whole runs of the real program in a pseudo-terminal: the usage wait, an interrupt, the time
// that the report shows, and the rows and terminal mode that a run leaves behind, also as an
// independent terminal emulator shows them; panes narrower than the status row, and panes
// resized while a run works or the usage screen waits.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "app/error_trap.hpp"
#include "console/console.hpp"
#include "support/console_texts.hpp"
#include "support/plain_transcript.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

namespace zank::testing {
namespace {

std::vector<std::string> Joined(std::vector<std::string> Rows,
                                const std::vector<std::string>& More) {
    Rows.insert(Rows.end(), More.begin(), More.end());
    return Rows;
}

using namespace std::chrono_literals;

TEST(ScreenRun, AKeyEndsTheUsageWaitAtOnce) {
    TempDir Dir;
    PtySession Session({}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    // The prompt is sent just before the first poll of the wait puts the terminal in its
    // keyboard mode; a key typed before that would be echoed by the terminal itself.
    ASSERT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
    Session.SendKeys("x");
    const std::vector<std::string> Rows = LastRows(FinishRun(Session).Screen, 13);
    EXPECT_EQ(Rows[0], Prompt); // the key is not echoed
    EXPECT_EQ(Rows[1], "");
    // Well under the ten seconds of the wait.
    EXPECT_TRUE(
        std::regex_match(Rows[2], std::regex("ZANK took 00:00:0[0-9] to do whatever it did.")))
        << Rows[2];
    EXPECT_EQ(std::vector<std::string>(Rows.begin() + 3, Rows.end()), Joined(NoticeRows, {""}));
}

// The report's time is the clock's, read at the start and at the end: a wait ended by a key
// two and a half seconds after the start, as the test times it, is reported within a second
// of that. With the half second the two readings' fractions of a second differ by a half, so
// that they count.
TEST(ScreenRun, TheReportShowsTheTimeThatTheTestMeasured) {
    TempDir Dir;
    const auto Start = std::chrono::steady_clock::now();
    PtySession Session({}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
    std::this_thread::sleep_until(Start + 2500ms);
    Session.SendKeys("x");
    const std::string Output = FinishRun(Session, {.TimeoutMs = 5000}).Outcome.Output;
    const std::chrono::duration<double> Measured = std::chrono::steady_clock::now() - Start;
    std::smatch Took;
    ASSERT_TRUE(std::regex_search(
        Output, Took, std::regex("ZANK took ([0-9]+):([0-9]+):([0-9]+) to do whatever")));
    const int Seconds = (std::stoi(Took[1]) * 60 + std::stoi(Took[2])) * 60 + std::stoi(Took[3]);
    EXPECT_NEAR(Seconds, Measured.count(), 1.0) << Took[0];
}

// The slow one: the wait runs its full ten seconds.
TEST(ScreenRun, KeysTypedAheadDoNotEndTheWaitWhichEndsAfterTenSeconds) {
    TempDir Dir;
    int Gate[2];
    ASSERT_EQ(pipe(Gate), 0);
    // The child starts the program only once the keys are in the terminal's queue.
    PtySession Session([&] { return StartThroughGate(Gate, Dir.Path, {}); });
    close(Gate[0]);
    Session.SendKeys("ab\x1bOP");
    ASSERT_EQ(write(Gate[1], "g", 1), 1);
    close(Gate[1]);
    const std::string Output = FinishRun(Session, {.TimeoutMs = 40000}).Outcome.Output;
    EXPECT_NE(Output.find(Prompt), std::string::npos);
    EXPECT_NE(Output.find("ZANK took 00:00:10 to do whatever it did."), std::string::npos);
}

TEST(ScreenRun, AnInterruptDuringTheWaitRestoresTheTerminalMode) {
    TempDir Dir;
    PtySession Session({}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    kill(Session.Child, SIGINT);
    FinishRun(Session, {.Status = 128 + SIGINT});
}

TEST(ScreenRun, AWholeRunLeavesItsRowsAndTheTerminalMode) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt",
              CrLfLines({"Hello world", "... hello World", "HELLO WORLD", "Apple pie"}));
    PtySession Session({"tags.txt"}, Dir.Path);
    const ScreenImage Screen = FinishRun(Session).Screen;
    std::vector<std::string> Rows = LastRows(Screen, 17);
    Rows[6] = MaskTime(Rows[6]);
    // The status row: the key sort's last key at 17, the run's key at 24, nothing from the
    // group sort at 31, the last line written at 42 and the last one read back at 53.
    const std::string StatusRow = "Now processing: APPLE  HELLO" + std::string(13, ' ') +
                                  "HELLO WO" + std::string(3, ' ') + "... hell";
    const std::vector<std::string> Expected = Joined(
        {
            "",
            "ZANK - Quorvane v0.02",
            "Freeware.  (c) 1994 Quorvane",
            "Reading TAGS.TXT line: 4",
            StatusRow,
            "",
            MaskedReportRow,
        },
        Joined(NoticeRows, {""}));
    EXPECT_EQ(Rows, Expected);
    EXPECT_EQ(Screen.Row, 24);
    EXPECT_EQ(Screen.Column, 1);
}

TEST(ScreenRun, TheSampleFileRunsToTheReport) {
    TempDir Dir;
    WriteFile(Dir / "TAGS.TXT", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    // The stream of a redirected run holds every count; the terminal shows the last.
    const std::string Stream = RunZank({"TAGS.TXT"}, Dir.Path).Output;
    std::smatch Counts;
    ASSERT_TRUE(std::regex_search(Stream, Counts, std::regex("([0-9]+) \\r\\nNow processing:")));
    PtySession Session({"TAGS.TXT"}, Dir.Path);
    const std::vector<std::string> Rows = LastRows(FinishRun(Session).Screen, 17);
    EXPECT_EQ(Rows[0], "");
    EXPECT_EQ(Rows[1], "ZANK - Quorvane v0.02");
    EXPECT_EQ(Rows[2], "Freeware.  (c) 1994 Quorvane");
    EXPECT_EQ(Rows[3], "Reading TAGS.TXT line: " + Counts[1].str());
    EXPECT_EQ(Rows[4].substr(0, 16), "Now processing: ");
    EXPECT_EQ(Rows[5], "");
    EXPECT_EQ(MaskTime(Rows[6]), MaskedReportRow);
    EXPECT_EQ(std::vector<std::string>(Rows.begin() + 7, Rows.end()), Joined(NoticeRows, {""}));
}

// A console on the session's terminal in which AbortRun stops the process.
int AbortInAConsole() {
    StartConsole();
    int Status = -1;
    try {
        AbortRun("Out of memory", " in ZANK");
    } catch (const ProcessEnd& End) {
        Status = End.Status;
    }
    FlushConsole();
    return Status;
}

TEST(ScreenRun, AnAbortOnATerminalWaitsForAKeyAndEndsWith255) {
    PtySession Session(AbortInAConsole);
    ASSERT_TRUE(Session.WaitForOutput("Hit any key to return to system"));
    ASSERT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
    // Keys typed during the brief pause are discarded; keep typing until one is taken.
    const auto Ended = [&] {
        siginfo_t Info{};
        return waitid(P_PID, Session.Child, &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               Info.si_pid == Session.Child;
    };
    for (int Typed = 0; Typed < 100 && !Ended(); ++Typed) {
        Session.SendKeys("x");
        Session.WaitUntil(Ended, 100);
    }
    const std::vector<std::string> Rows = FinishRun(Session, {.Status = 255}).Screen.AllRows();
    const auto Message = std::find(Rows.begin(), Rows.end(), "Out of memory in ZANK");
    ASSERT_NE(Message, Rows.end());
    ASSERT_LT(Message + 2, Rows.end());
    EXPECT_EQ(*(Message + 1), "");
    EXPECT_EQ(Message[2], "Hit any key to return to system"); // the keys are not echoed
}

// The abort's key wait takes no answer of the terminal's for a key, however late it comes: here
// xterm's answer to what it is, a second after the question, while the wait runs.
TEST(ScreenRun, AnAbortsKeyWaitIgnoresALateAnswer) {
    PtyScreen Terminal;
    Terminal.AttributesDelayMs = 1000;
    Terminal.Attributes = XtermAttributes;
    PtySession Session(AbortInAConsole, Terminal);
    ASSERT_TRUE(Session.WaitForOutput("Hit any key to return to system"));
    Session.KeepAnsweringUntil(1500);
    siginfo_t Info{};
    ASSERT_EQ(waitid(P_PID, Session.Child, &Info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(Info.si_pid, 0) << "the answer ended the wait";
    Session.SendKeys("x");
    FinishRun(Session, {.Status = 255, .TimeoutMs = 5000});
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Session.Before), "");
}

// ---- Through an independent terminal emulator ----

// On a developer's machine without pyte the emulator's tests are skipped; CI installs it.
#define REQUIRE_PYTE()                                                                             \
    do {                                                                                           \
        if (!PyteAvailable()) {                                                                    \
            if (std::getenv("CI"))                                                                 \
                FAIL() << "python3-pyte is missing: tests/setup-deps installs it";                 \
            GTEST_SKIP() << "python3-pyte is not installed (tests/setup-deps installs it)";        \
        }                                                                                          \
    } while (false)

std::string LastRowText(int Rows) {
    return "row " + std::to_string(Rows) + " stays";
}

// The terminal before the run, as the user left it: rows of text above the cursor's row,
// a text on the screen's last row, the cursor at column 1 of StartRow.
std::string ScreenBefore(int Rows, int StartRow) {
    std::string Bytes = "\x1b[2J\x1b[H";
    for (int Row = 1; Row < StartRow; ++Row)
        Bytes += "above " + std::to_string(Row) + "\r\n";
    Bytes += "\x1b[" + std::to_string(Rows) + ";1H" + LastRowText(Rows);
    return Bytes + "\x1b[" + std::to_string(StartRow) + ";1H";
}

// Tag lines that move the cursor as they are shown: a form feed (clears the window), a
// vertical tab (to its first row), codes 30 and 31 (a row up, a row down), some of them many
// times over, and ordinary lines.
std::string CursorCodeTags() {
    return CrLfLines({
        "\fform feed at the start",
        "\vvertical tab at the start",
        "\x1e"
        "up one row",
        std::string(30, '\x1e') + "up thirty rows",
        "\x1f"
        "down one row",
        std::string(45, '\x1f') + "down forty-five rows",
        "Apple pie",
        "Zebra crossing",
    });
}

struct EmulatedRun {
    EndedRun Ended;
    EmulatedScreen Screen;
};

EmulatedRun RunOnScreen(const std::vector<std::string>& Arguments, const std::string& Directory,
                        const PtyScreen& Terminal) {
    PtySession Session(Arguments, Directory, "", Terminal);
    EmulatedRun Run;
    Run.Ended = FinishRun(Session);
    Run.Screen = EmulateTerminal(
        ScreenBefore(Terminal.Rows, Terminal.StartRow) + Run.Ended.Outcome.Output, Terminal.Rows);
    return Run;
}

// The closing report stands in full on the rows above the cursor, which is on the window's
// last row or above it; nothing of the report is cut, hidden or left out.
void ExpectReportVisible(const EmulatedScreen& Screen, int Rows, const std::string& Case) {
    const auto Report = std::find_if(Screen.Rows.begin(), Screen.Rows.end(),
                                     [](auto& Row) { return Row.rfind("ZANK took ", 0) == 0; });
    ASSERT_NE(Report, Screen.Rows.end()) << Case;
    EXPECT_EQ(MaskTime(Report->substr(0, 42)), MaskedReportRow) << Case;
    const int ReportRow = static_cast<int>(Report - Screen.Rows.begin()) + 1;
    for (std::size_t Notice = 0; Notice < NoticeRows.size(); ++Notice)
        EXPECT_EQ(Screen.Rows[ReportRow + Notice].rfind(NoticeRows[Notice], 0), 0u)
            << Case << ": notice row " << Notice << ": " << Screen.Rows[ReportRow + Notice];
    EXPECT_EQ(Screen.Row, ReportRow + static_cast<int>(NoticeRows.size()) + 1) << Case;
    EXPECT_LE(Screen.Row, Rows - 1) << Case;
    EXPECT_EQ(Screen.Column, 1) << Case;
}

// What stood above the start, then the banner: the rows of them that the screen and its
// scrollback hold, from the oldest. Every one of them once, in order, is what a run must leave.
std::vector<std::string> RowsFromBefore(const EmulatedScreen& Screen) {
    std::vector<std::string> All = Screen.History;
    All.insert(All.end(), Screen.Rows.begin(), Screen.Rows.end());
    std::vector<std::string> Found;
    for (const std::string& Row : All)
        if (Row.rfind("above ", 0) == 0 || Row.rfind("ZANK - ", 0) == 0 ||
            Row.rfind("Freeware.", 0) == 0)
            Found.push_back(Row);
    return Found;
}

std::vector<std::string> RowsFromBeforeExpected(int StartRow) {
    std::vector<std::string> Expected;
    for (int Row = 1; Row < StartRow; ++Row)
        Expected.push_back("above " + std::to_string(Row));
    Expected.insert(Expected.end(), {"ZANK - Quorvane v0.02", "Freeware.  (c) 1994 Quorvane"});
    return Expected;
}

struct Placement {
    int Rows;
    int StartRow;
};
const Placement Placements[] = {{25, 1}, {25, 12}, {25, 25}, {40, 1}, {40, 12}, {40, 25}, {40, 40}};

std::string Name(const Placement& Place) {
    return "start row " + std::to_string(Place.StartRow) + " of " + std::to_string(Place.Rows);
}

TEST(OnAnEmulator, ASortRunKeepsEveryRowTheScreensLastRowAndTheScrollback) {
    REQUIRE_PYTE();
    TempDir Dir;
    WriteFile(Dir / "TAGS.TXT", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    int LineEnds = 0; // the rows that the run moves down, from the first run, which does not scroll
    for (const Placement& Place : Placements) {
        const std::string Case = Name(Place);
        SCOPED_TRACE(Case);
        const EmulatedRun Run = RunOnScreen({"TAGS.TXT"}, Dir.Path, {Place.Rows, Place.StartRow});
        if (LineEnds == 0)
            LineEnds = Run.Screen.Row - Place.StartRow;
        // Output begins where the cursor stood, and the window scrolls only when it must: on the
        // screen's last row first of all, and then once for each line end on its last row.
        const int Window = Place.Rows - 1;
        const int Scrolls = Place.StartRow == Place.Rows
                                ? 1 + LineEnds
                                : std::max(0, Place.StartRow + LineEnds - Window);
        EXPECT_EQ(static_cast<int>(Run.Screen.History.size()), Scrolls) << Case;
        EXPECT_EQ(Run.Screen.Row, std::min(Place.StartRow + LineEnds, Window)) << Case;
        EXPECT_EQ(Run.Screen.Rows.back(), LastRowText(Place.Rows)) << Case;
        ExpectReportVisible(Run.Screen, Place.Rows, Case);
        EXPECT_EQ(RowsFromBefore(Run.Screen), RowsFromBeforeExpected(Place.StartRow)) << Case;
    }
}

// Tag lines that move the cursor about, and a form feed, which clears the window as the status
// row shows its line: the report stays in view, nothing of the terminal's old rows is left on
// the screen, and the form feed first scrolls the rows that the window held into the
// scrollback, so that the rows from before the run and the banner stay there, once each and in
// order.
TEST(OnAnEmulator, TagLinesThatMoveTheCursorOrClearTheWindowKeepTheReportAndTheScrollback) {
    REQUIRE_PYTE();
    TempDir Dir;
    WriteFile(Dir / "codes.txt", CursorCodeTags());
    WriteFile(Dir / "ff.txt",
              CrLfLines({"Apple pie", "\fform feed at the start", "Zebra crossing"}));
    for (const char* TagFile : {"codes.txt", "ff.txt"})
        for (const Placement& Place : Placements) {
            const std::string Case = std::string(TagFile) + ", " + Name(Place);
            SCOPED_TRACE(Case);
            const EmulatedRun Run =
                RunOnScreen({TagFile, "out.txt"}, Dir.Path, {Place.Rows, Place.StartRow});
            EXPECT_EQ(Run.Screen.Rows.back(), LastRowText(Place.Rows)) << Case;
            ExpectReportVisible(Run.Screen, Place.Rows, Case);
            for (const std::string& Row : Run.Screen.Rows)
                EXPECT_EQ(Row.rfind("above ", 0), std::string::npos) << Case << ": " << Row;
            EXPECT_EQ(RowsFromBefore(Run.Screen), RowsFromBeforeExpected(Place.StartRow)) << Case;
        }
}

TEST(OnAnEmulator, TheUsageScreenAndItsPromptOnTheWindowsLastRow) {
    REQUIRE_PYTE();
    TempDir Dir;
    for (const Placement& Place : Placements) {
        const std::string Case = Name(Place);
        SCOPED_TRACE(Case);
        PtySession Session({"/?"}, Dir.Path, "", {Place.Rows, Place.StartRow});
        ASSERT_TRUE(Session.WaitForOutput(Prompt));
        ASSERT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
        Session.SendKeys("x");
        const PtyOutcome Outcome = FinishRun(Session).Outcome;
        const EmulatedScreen Screen =
            EmulateTerminal(ScreenBefore(Place.Rows, Place.StartRow) + Outcome.Output, Place.Rows);
        EXPECT_EQ(Screen.Rows.back(), LastRowText(Place.Rows)) << Case;
        ExpectReportVisible(Screen, Place.Rows, Case);
        const auto PromptRow = std::find(Screen.Rows.begin(), Screen.Rows.end(), Prompt);
        EXPECT_NE(PromptRow, Screen.Rows.end()) << Case << ": the key is not echoed";
    }
}

// A terminal that never answers where its cursor stands costs the wait for the answer once;
// the run starts on the screen's last row.
TEST(OnAnEmulator, ATerminalThatNeverAnswersIsAskedOnce) {
    REQUIRE_PYTE();
    TempDir Dir;
    WriteFile(Dir / "TAGS.TXT", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    PtyScreen Silent;
    Silent.Answers = false;
    const auto Start = std::chrono::steady_clock::now();
    const EmulatedRun Run = RunOnScreen({"TAGS.TXT"}, Dir.Path, Silent);
    const auto Spent = std::chrono::steady_clock::now() - Start;
    ::testing::Test::RecordProperty(
        "run_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Spent).count()));
    EXPECT_EQ(Run.Ended.Screen.PositionRequests, 1);
    EXPECT_EQ(Run.Screen.Rows.back(), LastRowText(25));
    ExpectReportVisible(Run.Screen, 25, "no answer");
}

// ---- Narrow and resized panes ----

// A terminal of Columns columns takes each window row of 80 on Fold rows of its own.
struct Pane {
    int Rows;
    int Columns;
    int Fold() const { return (80 + Columns - 1) / Columns; }
    int WindowRows() const { return (Rows - 1) / Fold(); }
    std::string Name() const { return std::to_string(Columns) + "x" + std::to_string(Rows); }
};

std::string JoinedText(std::vector<std::u32string>::const_iterator Rows, int Fold) {
    std::u32string Joined;
    for (int Row = 0; Row < Fold; ++Row)
        Joined += Rows[Row];
    return MaskTime(Utf8(Joined.substr(0, Joined.find_last_not_of(U' ') + 1)));
}

// The rows of the window, each joined from the pane's Fold rows that take it, and before them
// the rows that scrolled away, joined the same way as far as they came whole from the end: on
// a pane of 80 columns (Fold 1), the rows that a terminal of 80 columns shows and scrolled
// away. Times masked.
std::vector<std::string> JoinedRows(const ScreenImage& Screen, const Pane& Shape) {
    const int Fold = Shape.Fold();
    std::vector<std::string> Rows;
    const std::size_t Whole = Screen.ScrolledOff.size() / Fold * Fold;
    for (auto Row = Screen.ScrolledOff.end() - Whole; Row != Screen.ScrolledOff.end(); Row += Fold)
        Rows.push_back(JoinedText(Row, Fold));
    for (int Row = 0; Row < Shape.WindowRows(); ++Row)
        Rows.push_back(JoinedText(Screen.Rows.begin() + Row * Fold, Fold));
    return Rows;
}

// Nothing stands on the pane's rows below the window, its last row among them.
void ExpectRowsBelowTheWindowBlank(const ScreenImage& Screen, const Pane& Shape) {
    for (int Row = Shape.WindowRows() * Shape.Fold() + 1; Row <= Shape.Rows; ++Row)
        EXPECT_EQ(Screen.RowText(Row), "") << "row " << Row << " of " << Shape.Name();
}

// A pane narrower than the status row takes each row of 80 columns on as many of its rows as
// it needs, its fields where a terminal of 80 columns has them: the pane's rows joined are
// the rows of a terminal of 80 columns with as many rows in its window, on the screen and in
// the scrollback, and the rows below them are never written. The runs show the status row's
// fields up to column 60, tag lines that move the cursor, and the usage screen's long rows.
TEST(NarrowPane, ShowsTheRowsOfATerminalOfEightyColumns) {
    TempDir Dir;
    WriteFile(Dir / "TAGS.TXT", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    WriteFile(Dir / "codes.txt", CursorCodeTags());
    const auto Run = [&](const std::vector<std::string>& Arguments, const Pane& Shape) {
        PtyScreen Terminal;
        Terminal.Rows = Shape.Rows;
        Terminal.Columns = Shape.Columns;
        Terminal.StartRow = Shape.Rows;
        PtySession Session(Arguments, Dir.Path, "", Terminal);
        if (Arguments.empty()) {
            EXPECT_TRUE(Session.WaitForOutput("Press any key to continue"));
            EXPECT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
            Session.SendKeys("x");
        }
        return FinishRun(Session);
    };
    for (const Pane& Shape : {Pane{20, 40}, Pane{12, 50}}) {
        const Pane Wide{Shape.WindowRows() + 1, 80};
        for (const std::vector<std::string>& Arguments :
             {std::vector<std::string>{"TAGS.TXT", "out.txt"}, {"codes.txt", "out.txt"}, {}}) {
            const std::string Case =
                Shape.Name() + " " + (Arguments.empty() ? "usage" : Arguments.front());
            SCOPED_TRACE(Case);
            const EndedRun Narrow = Run(Arguments, Shape);
            const ScreenImage Model = Run(Arguments, Wide).Screen;
            // What a form feed (in codes.txt) sends to the scrollback is what the terminal
            // shows then, which depends on when it was last drawn: there only the window's rows
            // are the same.
            const bool Cleared = !Arguments.empty() && Arguments.front() == "codes.txt";
            const auto Compared = [&](const ScreenImage& Screen, const Pane& Of) {
                const std::vector<std::string> Rows = JoinedRows(Screen, Of);
                return Cleared ? std::vector<std::string>(Rows.end() - Of.WindowRows(), Rows.end())
                               : Rows;
            };
            EXPECT_EQ(Compared(Narrow.Screen, Shape), Compared(Model, Wide));
            // At the start the rows above the cursor scroll up as far as the window's need, the
            // pane's rows below the window's among them.
            const int BelowTheWindow = Shape.Rows - 1 - Shape.WindowRows() * Shape.Fold();
            if (!Cleared) {
                EXPECT_EQ(Narrow.Screen.ScrolledOff.size(),
                          Model.ScrolledOff.size() * Shape.Fold() + BelowTheWindow);
            }
            ExpectRowsBelowTheWindowBlank(Narrow.Screen, Shape);
            EXPECT_EQ(Model.Column, 1);
            EXPECT_EQ(Narrow.Screen.Row, (Model.Row - 1) * Shape.Fold() + 1);
            EXPECT_EQ(Narrow.Screen.Column, 1);
            // An emulator that shows the rows from before the run first: the same rows, and
            // those from before in the scrollback, in order, all of them above the banner, unless
            // the cursor codes wrote over them.
            if (PyteAvailable()) {
                const EmulatedScreen Emulated =
                    EmulateTerminal(ScreenBefore(Shape.Rows, Shape.Rows) + Narrow.Outcome.Output,
                                    Shape.Rows, Shape.Columns);
                for (int Row = 1; Row < Shape.Rows; ++Row)
                    EXPECT_EQ(Emulated.Rows[Row - 1], Narrow.Screen.RowText(Row)) << "row " << Row;
                EXPECT_EQ(Emulated.Rows.back(), LastRowText(Shape.Rows));
                if (Arguments.empty() || Arguments.front() != "codes.txt") {
                    EXPECT_EQ(RowsFromBefore(Emulated), RowsFromBeforeExpected(Shape.Rows));
                }
            }
        }
    }
}

// The rows that a run ends with on a pane of Shape, the closing report among them, each row
// joined from the pane's rows that take it.
std::vector<std::string> RowsThatEndTheRun(const ScreenImage& Screen, const Pane& Shape,
                                           std::size_t Count) {
    std::vector<std::string> Rows = JoinedRows(Screen, Shape);
    Rows.resize(static_cast<std::size_t>(std::find(Rows.begin(), Rows.end(), MaskedReportRow) -
                                         Rows.begin() + Count));
    return std::vector<std::string>(Rows.end() - std::min(Rows.size(), Count + 2), Rows.end());
}

// Waits until the session's output has been still for a fifth of a second.
void AwaitStillness(PtySession& Session) {
    for (std::size_t Before = Session.Output.size() + 1; Before != Session.Output.size();) {
        Before = Session.Output.size();
        Session.WaitUntil([] { return false; }, 200);
    }
}

// The terminal is resized while the usage screen waits for a key, or while a run waits for the
// reader of its output (a FIFO, read late): the window takes the new size at once, each row of
// 80 columns on as many rows as the pane needs, and goes on from where the terminal's cursor
// then stands; a pane too small for a row gets lines alone until it grows again. The closing
// report reaches the terminal whole after the row that the run was writing, and nothing of the
// program's stands below the window's rows, on the pane's last row least of all. A terminal
// without cursor sequences keeps its lines, each row sent once.
struct ResizeCase {
    const char* Name;
    bool Usage;
    std::vector<Pane> To;
    std::string Term = "xterm";
};

void PrintTo(const ResizeCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ResizedPane : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizedPane, KeepsTheRowsAroundTheCursorAndTheReportWhole) {
    const ResizeCase& Each = GetParam();
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(5000)));
    const std::string Fifo = Dir / "out.txt";
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    const int Reader = open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    PtyScreen Terminal;
    Terminal.Term = Each.Term;
    PtySession Session(Each.Usage ? std::vector<std::string>{}
                                  : std::vector<std::string>{"tags.txt", "out.txt"},
                       Dir.Path, "", Terminal);
    std::string Before; // the row that the run was writing
    if (Each.Usage) {
        ASSERT_TRUE(Session.WaitForOutput(Prompt));
        ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
        Before = Prompt;
    } else {
        // The pipe is full: the run waits in its write, its status row on the screen.
        ASSERT_TRUE(Session.WaitUntil([&] {
            int Queued = 0;
            return ioctl(Reader, FIONREAD, &Queued) == 0 && Queued >= fcntl(Reader, F_GETPIPE_SZ);
        }));
        Before = "Now processing: ";
    }
    const bool Plain = Each.Term == "dumb";
    int Asked = Plain ? 0 : 1;
    for (const Pane& To : Each.To) {
        AwaitStillness(Session);
        Session.Resize(To.Rows, To.Columns);
        Asked += Each.Usage && !Plain && To.WindowRows() > 0;
    }
    Asked += !Each.Usage && !Plain;
    if (Each.Usage) {
        AwaitStillness(Session);
        Session.SendKeys("x");
    }
    fcntl(Reader, F_SETFL, fcntl(Reader, F_GETFL) & ~O_NONBLOCK);
    std::thread Drain([&] {
        char Block[65536];
        while (read(Reader, Block, sizeof Block) > 0) {
        }
    });
    const EndedRun Run = FinishRun(Session);
    Drain.join();
    close(Reader);
    EXPECT_EQ(Session.PositionRequests, Asked) << "asked where the cursor stands";
    const std::vector<std::string> Ending = Joined({Before, "", MaskedReportRow}, NoticeRows);
    if (Plain) {
        PlainTranscript Lines;
        Lines.Take(Run.Outcome.Output);
        EXPECT_EQ(Lines.Faults, std::vector<std::string>{});
        const std::vector<std::string> Trimmed = Lines.Shown();
        ASSERT_GE(Trimmed.size(), Ending.size() + 1);
        std::vector<std::string> Last(Trimmed.end() - Ending.size() - 1, Trimmed.end());
        Last[0] = Last[0].substr(0, Before.size());
        EXPECT_EQ(Last, Joined(Ending, {""}));
        EXPECT_EQ(std::count(Trimmed.begin(), Trimmed.end(), "Freeware.  (c) 1994 Quorvane"), 1)
            << "each row sent once";
        return;
    }
    const Pane& Last = Each.To.back();
    std::vector<std::string> Rows = RowsThatEndTheRun(Run.Screen, Last, 11);
    ASSERT_EQ(Rows.size(), 13u);
    Rows[0] = Rows[0].substr(0, Before.size());
    EXPECT_EQ(Rows, Joined(Ending, {""}));
    ExpectRowsBelowTheWindowBlank(Run.Screen, Last);
    EXPECT_EQ(Run.Screen.Column, 1);
}

const ResizeCase ResizeCases[] = {
    {"UsageWaitTo80x12", true, {{12, 80}}},
    {"UsageWaitTo40x10", true, {{10, 40}}},
    {"UsageWaitTo50x40", true, {{40, 50}}},
    {"UsageWaitTo30x3And80x25", true, {{3, 30}, {25, 80}}},
    {"MidRunTo80x12", false, {{12, 80}}},
    {"MidRunTo40x10", false, {{10, 40}}},
    {"MidRunTo50x40And80x12", false, {{40, 50}, {12, 80}}},
    {"DumbMidRunTo40x10", false, {{10, 40}}, "dumb"},
};

INSTANTIATE_TEST_SUITE_P(Resizes, ResizedPane, ::testing::ValuesIn(ResizeCases),
                         [](const auto& Case) { return std::string(Case.param.Name); });

// A pane too small for one row of 80 columns above its last row gets lines alone, as a
// terminal without cursor sequences does, and is asked nothing.
TEST(NarrowPane, TooSmallForARowGetsLinesAlone) {
    TempDir Dir;
    WriteFile(Dir / "TAGS.TXT", CrLfLines(NumberedLines(300)));
    PtyScreen Terminal;
    Terminal.Rows = 3;
    Terminal.Columns = 30;
    Terminal.StartRow = 3;
    PtySession Session({"TAGS.TXT", "out.txt"}, Dir.Path, "", Terminal);
    const EndedRun Run = FinishRun(Session);
    PlainTranscript Lines;
    Lines.Take(Run.Outcome.Output);
    EXPECT_EQ(Lines.Faults, std::vector<std::string>{});
    const std::vector<std::string> Trimmed = Lines.Shown();
    const std::vector<std::string> Ending = Joined({"", MaskedReportRow}, Joined(NoticeRows, {""}));
    ASSERT_GE(Trimmed.size(), Ending.size());
    EXPECT_EQ(std::vector<std::string>(Trimmed.end() - Ending.size(), Trimmed.end()), Ending);
}

// Resized to other sizes that are still too small for a row, such a pane keeps the lines that
// it shows: nothing is sent again.
TEST(NarrowPane, TooSmallForARowAndResizedSmallSendsNothingAgain) {
    TempDir Dir;
    PtyScreen Terminal;
    Terminal.Rows = 3;
    Terminal.Columns = 20;
    Terminal.StartRow = 3;
    PtySession Session(std::vector<std::string>{}, Dir.Path, "", Terminal);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
    for (const int Columns : {18, 16, 14}) {
        AwaitStillness(Session);
        Session.Resize(3, Columns);
    }
    AwaitStillness(Session);
    Session.SendKeys("x");
    const EndedRun Run = FinishRun(Session);
    EXPECT_EQ(Occurrences(Run.Outcome.Output, "Press any key to continue"), 1);
    EXPECT_EQ(Session.PositionRequests, 0);
}

// ---- The keys left for the shell ----

// With standard output redirected the terminal is not the console's to change: its mode stays
// as found, so that in a mode that edits lines the usage wait sees the keys once Enter ends
// their line. The wait reads one key and no more: the rest is there for the next program.
TEST(ScreenRun, KeysTypedWithTheKeyThatEndsTheWaitStayForTheShell) {
    TempDir Dir;
    const std::string Log = Dir / "console.txt";
    PtySession Session([&] {
        const int Output = open(Log.c_str(), O_WRONLY | O_CREAT, 0600);
        if (Output < 0 || dup2(Output, 1) < 0 || chdir(Dir.Path.c_str()) != 0)
            return 127;
        ExecZank({});
    });
    ASSERT_TRUE(Session.WaitUntil([&] { return ReadFile(Log).find(Prompt) != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(SameMode(Session.Mode(), Session.Before)) << "the terminal's mode as found";
    Session.SendKeys("xab\r");
    // The wait ended by its key, well before its ten seconds.
    const PtyOutcome Run = FinishRun(Session, {.TimeoutMs = 5000}).Outcome;
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Run.After), "ab\n");
}

// Keys typed before a sort run starts wait in the terminal's queue: the program asks the
// terminal nothing while they do, takes no key, and leaves them for the shell.
TEST(ScreenRun, KeysTypedAheadOfASortRunStayForTheShell) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines({"Hello world", "Apple pie"}));
    int Gate[2];
    ASSERT_EQ(pipe(Gate), 0);
    PtySession Session([&] { return StartThroughGate(Gate, Dir.Path, {"tags.txt"}); });
    close(Gate[0]);
    // Typed while the terminal does not echo, as a shell's line editor reads them.
    termios Quiet = Session.Before;
    Quiet.c_lflag &= ~ECHO;
    tcsetattr(Session.Slave, TCSANOW, &Quiet);
    Session.SendKeys("ls\r");
    ASSERT_EQ(write(Gate[1], "g", 1), 1);
    close(Gate[1]);
    const PtyOutcome Run = FinishRun(Session, {.Mode = Quiet}).Outcome;
    EXPECT_NE(Run.Output.find("ZANK took "), std::string::npos);
    EXPECT_EQ(Run.Output.find("ls"), std::string::npos) << "not echoed";
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Run.After), "ls\n");
}

} // namespace
} // namespace zank::testing
