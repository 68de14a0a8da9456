// Whole runs of the real program in a pseudo-terminal: the usage wait, an interrupt, and the
// rows and terminal mode that a run leaves behind.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "app/error_trap.hpp"
#include "services/console.hpp"
#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"

namespace zank::testing {
namespace {

std::vector<std::string> Joined(std::vector<std::string> Rows,
                                const std::vector<std::string>& More) {
    Rows.insert(Rows.end(), More.begin(), More.end());
    return Rows;
}

// The last Count rows of the screen, from the top down.
std::vector<std::string> LastRows(const ScreenImage& Screen, int Count) {
    std::vector<std::string> Rows;
    for (int Row = 24 - Count + 1; Row <= 24; ++Row)
        Rows.push_back(Screen.RowText(Row));
    return Rows;
}

std::string Faults(const ScreenImage& Screen) {
    std::string All;
    for (const std::string& Fault : Screen.Faults)
        All += Fault + "; ";
    return All;
}

TEST(ScreenRun, AKeyEndsTheUsageWaitAtOnce) {
    TempDir Dir;
    PtySession Session({}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    // The prompt is sent just before the first poll of the wait puts the terminal in its
    // keyboard mode; a key typed before that would be echoed by the terminal itself.
    ASSERT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
    Session.SendKeys("x");
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
    const ScreenImage Screen = InterpretTerminal(Run.Output);
    EXPECT_TRUE(Screen.Faults.empty()) << Faults(Screen);
    const std::vector<std::string> Rows = LastRows(Screen, 13);
    EXPECT_EQ(Rows[0], Prompt); // the key is not echoed
    EXPECT_EQ(Rows[1], "");
    // Well under the ten seconds of the wait.
    EXPECT_TRUE(
        std::regex_match(Rows[2], std::regex("ZANK took 00:00:0[0-9] to do whatever it did.")))
        << Rows[2];
    EXPECT_EQ(std::vector<std::string>(Rows.begin() + 3, Rows.end()), Joined(NoticeRows, {""}));
}

// The slow one: the wait runs its full ten seconds.
TEST(ScreenRun, KeysTypedAheadDoNotEndTheWaitWhichEndsAfterTenSeconds) {
    TempDir Dir;
    int Gate[2];
    ASSERT_EQ(pipe(Gate), 0);
    // The child starts the program only once the keys are in the terminal's queue.
    PtySession Session([&] {
        close(Gate[1]);
        char Go;
        if (read(Gate[0], &Go, 1) != 1 || chdir(Dir.Path.c_str()) != 0)
            return 127;
        close(Gate[0]);
        char* Argv[] = {const_cast<char*>(ZANK_BINARY), nullptr};
        execv(ZANK_BINARY, Argv);
        return 127;
    });
    close(Gate[0]);
    Session.SendKeys("ab\x1bOP");
    ASSERT_EQ(write(Gate[1], "g", 1), 1);
    close(Gate[1]);
    const PtyOutcome Run = Session.Finish(40000);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_NE(Run.Output.find(Prompt), std::string::npos);
    EXPECT_NE(Run.Output.find("ZANK took 00:00:10 to do whatever it did."), std::string::npos);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
}

TEST(ScreenRun, AnInterruptDuringTheWaitRestoresTheTerminalMode) {
    TempDir Dir;
    PtySession Session({}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    kill(Session.Child, SIGINT);
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 128 + SIGINT);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
}

TEST(ScreenRun, AWholeRunLeavesItsRowsAndTheTerminalMode) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt",
              CrLfLines({"Hello world", "... hello World", "HELLO WORLD", "Apple pie"}));
    PtySession Session({"tags.txt"}, Dir.Path);
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
    const ScreenImage Screen = InterpretTerminal(Run.Output);
    EXPECT_TRUE(Screen.Faults.empty()) << Faults(Screen);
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
            "ZANK took hh:mm:ss to do whatever it did.",
        },
        Joined(NoticeRows, {""}));
    EXPECT_EQ(Rows, Expected);
    EXPECT_EQ(Screen.Row, 24);
    EXPECT_EQ(Screen.Column, 1);
}

TEST(ScreenRun, TheSampleFileRunsToTheReport) {
    TempDir Dir;
    const std::filesystem::path Repository =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
    WriteFile(Dir / "TAGS.TXT", ReadFile(Repository / "samples" / "TAGS.TXT"));
    // The stream of a redirected run holds every count; the terminal shows the last.
    const std::string Stream = RunZank({"TAGS.TXT"}, Dir.Path).Output;
    std::smatch Counts;
    ASSERT_TRUE(std::regex_search(Stream, Counts, std::regex("([0-9]+) \\r\\nNow processing:")));
    PtySession Session({"TAGS.TXT"}, Dir.Path);
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
    const ScreenImage Screen = InterpretTerminal(Run.Output);
    EXPECT_TRUE(Screen.Faults.empty()) << Faults(Screen);
    const std::vector<std::string> Rows = LastRows(Screen, 17);
    EXPECT_EQ(Rows[0], "");
    EXPECT_EQ(Rows[1], "ZANK - Quorvane v0.02");
    EXPECT_EQ(Rows[2], "Freeware.  (c) 1994 Quorvane");
    EXPECT_EQ(Rows[3], "Reading TAGS.TXT line: " + Counts[1].str());
    EXPECT_EQ(Rows[4].substr(0, 16), "Now processing: ");
    EXPECT_EQ(Rows[5], "");
    EXPECT_EQ(MaskTime(Rows[6]), "ZANK took hh:mm:ss to do whatever it did.");
    EXPECT_EQ(std::vector<std::string>(Rows.begin() + 7, Rows.end()), Joined(NoticeRows, {""}));
}

TEST(ScreenRun, AnAbortOnATerminalWaitsForAKeyAndEndsWith255) {
    PtySession Session([] {
        StartConsole();
        int Status = -1;
        try {
            AbortRun("Out of memory", " in ZANK");
        } catch (const ProcessEnd& End) {
            Status = End.Status;
        }
        FlushConsole();
        return Status;
    });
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
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 255);
    EXPECT_TRUE(SameMode(Run.After, Run.Before));
    const ScreenImage Screen = InterpretTerminal(Run.Output);
    const std::vector<std::string> Rows = Screen.AllRows();
    const auto Message = std::find(Rows.begin(), Rows.end(), "Out of memory in ZANK");
    ASSERT_NE(Message, Rows.end());
    ASSERT_LT(Message + 2, Rows.end());
    EXPECT_EQ(*(Message + 1), "");
    EXPECT_EQ(Message[2], "Hit any key to return to system"); // the keys are not echoed
}

} // namespace
} // namespace zank::testing
