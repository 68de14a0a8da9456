// The terminal backend on a pseudo-terminal: what it sends, the keys it reads and the modes it
// leaves; and the real program's way out on a terminal, a pipe and a file.
#include "console/console.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/console_texts.hpp"
#include "support/piped_run.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using testing::InterpretTerminal;
using testing::Letters;
using testing::PtySession;
using testing::SameMode;

// The real terminal backend on a 25-row pseudo-terminal of this process (of 80 columns, or
// Columns), its cursor on the last row; output processing off, so the master reads exactly the
// bytes that the console sent.
class TerminalBackend : public ::testing::Test {
  protected:
    int Master = -1;
    int Slave = -1;
    termios Before{};
    int Columns = 80;

    void SetUp() override {
        winsize Size{};
        Size.ws_row = 25;
        Size.ws_col = static_cast<unsigned short>(Columns);
        ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, &Size), 0);
        tcgetattr(Slave, &Before);
        Before.c_oflag &= ~OPOST;
        tcsetattr(Slave, TCSANOW, &Before);
        // The terminal answers the console's questions where its cursor stands and what it is.
        setenv("TERM", "xterm", 1);
        std::thread Terminal([&] {
            const std::string Asked = "\x1b[6n\x1b[c";
            std::string Request;
            pollfd Readable{Master, POLLIN, 0};
            char Byte;
            while (Request.size() < Asked.size() && poll(&Readable, 1, 2000) > 0 &&
                   read(Master, &Byte, 1) == 1)
                Request += Byte;
            if (Request == Asked) {
                EXPECT_EQ(write(Master, "\x1b[25;1R\x1b[?62;22c", 16), 16);
            }
        });
        StartConsoleOn(OutputMode::Screen, InputMode::Keyboard, Slave, Slave);
        Terminal.join();
    }

    void TearDown() override {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
        close(Master);
        close(Slave);
    }

    // Everything sent since the last call.
    std::string Sent() {
        PauseBriefly(0);
        std::string Bytes;
        pollfd Readable{Master, POLLIN, 0};
        while (poll(&Readable, 1, 50) > 0) {
            char Block[4096];
            const ssize_t Count = read(Master, Block, sizeof Block);
            if (Count <= 0)
                break;
            Bytes.append(Block, static_cast<std::size_t>(Count));
        }
        return Bytes;
    }

    void Type(const std::string& Keys) {
        ASSERT_EQ(write(Master, Keys.data(), Keys.size()), static_cast<ssize_t>(Keys.size()));
        pollfd Readable{Slave, POLLIN, 0};
        poll(&Readable, 1, 5000);
    }
};

TEST_F(TerminalBackend, EveryByteFromDataIsAGlyph) {
    Text Data;
    for (int Code = 0; Code < 256; ++Code)
        if (Code != 7 && Code != 9 && (Code < 10 || Code > 13) && (Code < 28 || Code > 31))
            Data += static_cast<char>(Code);
    for (std::size_t At = 0; At < Data.size(); At += 60)
        PrintLine(Data.substr(At, 60));
    PrintLine(Text("\x1b[2J\x1b]0;title\a\x9b"
                   "31m",
                   18));
    const auto Screen = InterpretTerminal(Sent());
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    const auto Rows = Screen.AllRows();
    std::string Shown;
    for (const std::string& Each : Rows)
        Shown += Each;
    for (const char* Glyph : {" \u263A\u263B", "\u2190", "\u00E9", "\u2302", "\u00A2", "\u00A0"})
        EXPECT_NE(Shown.find(Glyph), std::string::npos) << Glyph;
    EXPECT_NE(std::find(Rows.begin(), Rows.end(), "\u2190[2J\u2190]0;title\u00A231m"), Rows.end())
        << "ESC shows as its glyph and the bell rings instead of showing";
    EXPECT_EQ(Screen.Bells, 1);
}

// The glyphs of an update, without its cursor moves.
std::string GlyphBytes(const std::string& Update) {
    std::string Glyphs;
    for (std::size_t At = 0; At < Update.size(); ++At) {
        if (Update[At] == '\x1b') {
            At = Update.find_first_not_of("[0123456789;", At + 1);
            continue;
        }
        if (Update[At] != '\r' && Update[At] != '\n')
            Glyphs += Update[At];
    }
    return Glyphs;
}

TEST_F(TerminalBackend, OnlyChangedCellsAreSent) {
    PrintText("Count:");
    PrintNumber(12345);
    Sent();
    MoveToColumn(7);
    PrintNumber(12346);
    EXPECT_EQ(GlyphBytes(Sent()), "6 ") << "the changed digit, and the blank as a cursor move";

    for (int Round = 0; Round < 10000; ++Round) {
        MoveToColumn(7);
        PrintNumber(Round % 10000);
    }
    MoveToColumn(7);
    PrintNumber(12346);
    EXPECT_LT(Sent().size(), 2000u) << "a field rewritten in place costs one update a refresh";
    PrintText("");
    EXPECT_EQ(Sent(), "") << "nothing changed";
}

// Nothing flushes here: a field that keeps being rewritten reaches the terminal while it is,
// at display rate (the bound is only a guard against a hang).
TEST_F(TerminalBackend, ARewrittenFieldReachesTheTerminalWithoutAFlush) {
    PrintText("Count:");
    Sent();
    const auto Bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pollfd Readable{Master, POLLIN, 0};
    bool Arrived = false;
    for (int Round = 0; !Arrived && std::chrono::steady_clock::now() < Bound; ++Round) {
        MoveToColumn(7);
        PrintNumber(Round % 30000);
        Arrived = poll(&Readable, 1, 0) > 0;
    }
    EXPECT_TRUE(Arrived);
}

TEST_F(TerminalBackend, FullRowThenLineEndMovesDownOnce) {
    PrintText(Letters(80));
    PrintLine("");
    PrintText("next");
    PrintText(Letters(75) + "!");
    PrintText("?");
    const auto Screen = InterpretTerminal(Sent());
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(Screen.RowText(22), Letters(80));
    EXPECT_EQ(Screen.RowText(23), "next" + Letters(75) + "!");
    EXPECT_EQ(Screen.RowText(24), "?");
    EXPECT_EQ(Screen.Row, 24);
    EXPECT_EQ(Screen.Column, 2);
}

TEST_F(TerminalBackend, ACursorPastTheEndIsAPendingWrapOnTheTerminal) {
    PrintText(Letters(80));
    std::string Output = Sent();
    EXPECT_TRUE(InterpretTerminal(Output).WrapPending);
    PrintText("Z");
    Output += Sent();
    const auto Screen = InterpretTerminal(Output);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(Screen.RowText(23), Letters(80));
    EXPECT_EQ(Screen.RowText(24), "Z");
}

std::vector<std::string> LinesOf(const testing::ScreenImage& Screen) {
    std::vector<std::string> Lines;
    for (const std::string& Line : Screen.AllRows())
        if (Line.rfind("line ", 0) == 0)
            Lines.push_back(Line);
    return Lines;
}

TEST_F(TerminalBackend, ScrolledRowsReachTheScrollbackInOrder) {
    std::vector<std::string> Expected;
    for (int Number = 1; Number <= 60; ++Number) {
        PrintLine("line " + std::to_string(Number));
        Expected.push_back("line " + std::to_string(Number));
    }
    std::string Output = Sent();
    auto Screen = InterpretTerminal(Output);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(LinesOf(Screen), Expected);

    PrintText("\f");
    PrintText("top");
    Output += Sent();
    Screen = InterpretTerminal(Output);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(LinesOf(Screen), Expected)
        << "the rows of the window that was cleared scrolled into the scrollback first";
    EXPECT_EQ(Screen.RowText(1), "top");
    for (int Number = 2; Number <= 24; ++Number)
        EXPECT_EQ(Screen.RowText(Number), "");
}

// A terminal of 40 or 50 columns takes each window row of 80 on two of its rows, the second
// of 50 ending at column 30: full rows, the cursor past their end, a text that wraps to the
// next window row and a field at column 42, each where a row of 80 has them, and the
// terminal's own wrap at its last column never relied on.
class FoldedTerminalBackend : public TerminalBackend, public ::testing::WithParamInterface<int> {
  protected:
    void SetUp() override {
        Columns = GetParam();
        TerminalBackend::SetUp();
    }

    // Window row Row (of the 12 on 24 terminal rows) as the two terminal rows show it.
    static std::string JoinedRow(const testing::ScreenImage& Screen, int Row) {
        const std::u32string Joined = Screen.Rows[2 * Row - 2] + Screen.Rows[2 * Row - 1];
        return testing::Utf8(Joined.substr(0, Joined.find_last_not_of(U' ') + 1));
    }
};

TEST_P(FoldedTerminalBackend, TakesEachRowOfEightyOnTwoRows) {
    PrintText(Letters(80));
    std::string Output = Sent();
    auto Screen = InterpretTerminal(Output, 25, 25, Columns);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(JoinedRow(Screen, 12), Letters(80));
    EXPECT_EQ(Screen.Row, 24) << "past the end of the row: after its last cell";
    EXPECT_EQ(Screen.Column, Columns == 40 ? 40 : 31);
    EXPECT_EQ(Screen.WrapPending, Columns == 40);
    PrintText("Z");
    PrintText(Letters(75) + "!");
    PrintText("?");
    MoveToColumn(42);
    PrintText("fortytwo");
    PrintLine("");
    PrintText(std::string(45, '-'));
    Output += Sent();
    Screen = InterpretTerminal(Output, 25, 25, Columns);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(JoinedRow(Screen, 10), Letters(80));
    std::string Row11 = Letters(75) + "!?";
    Row11.replace(40, 8, "fortytwo");
    EXPECT_EQ(JoinedRow(Screen, 11), "Z" + Row11);
    EXPECT_EQ(JoinedRow(Screen, 12), std::string(45, '-'));
    EXPECT_EQ(Screen.RowText(25), "") << "the terminal's last row";
    EXPECT_EQ(Screen.Row, 23 + 45 / Columns);
    EXPECT_EQ(Screen.Column, 45 % Columns + 1);
    EXPECT_EQ(Screen.ScrolledOff.size(), 6u) << "two terminal rows a window row";
}

// The rows that the program never wrote are the terminal's own, past a window row's end too:
// nothing erases them. A form feed scrolls the window into the scrollback in whole rows of 80.
TEST_P(FoldedTerminalBackend, LeavesTheTerminalsRowsAloneAndScrollsWholeRowsAtAFormFeed) {
    PrintText("hello");
    std::string Output = Sent();
    EXPECT_EQ(Output.find("\x1b[K"), std::string::npos) << ::testing::PrintToString(Output);
    for (int Number = 1; Number <= 5; ++Number)
        PrintLine("line " + std::to_string(Number));
    PrintText("\f");
    PrintText("top");
    Output += Sent();
    const auto Screen = InterpretTerminal(Output, 25, 25, Columns);
    EXPECT_EQ(Screen.Faults, std::vector<std::string>{});
    EXPECT_EQ(Screen.ScrolledOff.size() % 2, 0u) << Screen.ScrolledOff.size();
    EXPECT_EQ(JoinedRow(Screen, 1), "top");
}

INSTANTIATE_TEST_SUITE_P(Widths, FoldedTerminalBackend, ::testing::Values(40, 50));

TEST_F(TerminalBackend, KeysWithAndWithoutACharacterCode) {
    EXPECT_EQ(PollKey(), "");
    struct Case {
        const char* Typed;
        Text Key;
    };
    const Case Cases[] = {
        {"a", "a"},
        {"\r", "\r"},
        {"\x1bOP", Text("\0\x3b", 2)},
        {"\x1b[11~", Text("\0\x3b", 2)},
        {"\x1b[A", Text("\0\x48", 2)},
        {"\x1b[1;5B", Text("\0\x50", 2)},
        {"\x1b[24~", Text("\0\x86", 2)},
        {"\x1b[3~", Text("\0\x53", 2)},
        {"\xc3\xa9", "\x82"},
    };
    for (const Case& Each : Cases) {
        Type(Each.Typed);
        EXPECT_EQ(PollKey(), Each.Key) << Each.Typed + 1;
        EXPECT_EQ(PollKey(), "") << Each.Typed + 1;
    }
}

// The scroll region is set for the scrolls alone; the way out resets it once, and a second way
// out (the process's exit after the program's end) sends nothing.
TEST_F(TerminalBackend, TheWayOutResetsTheScrollRegionOnce) {
    for (int Number = 1; Number <= 30; ++Number)
        PrintLine("line " + std::to_string(Number));
    Sent();
    FlushConsole();
    const std::string Out = Sent();
    EXPECT_EQ(testing::Occurrences(Out, "\x1b[r"), 1) << ::testing::PrintToString(Out);
    FlushConsole();
    EXPECT_EQ(Sent(), "");
}

// ESC and a key typed at once are two keys, the second not lost; an answer of the terminal's
// that comes late is no key.
TEST_F(TerminalBackend, EscapeAndAKeyAtOnceAndALateAnswer) {
    EXPECT_EQ(PollKey(), "");
    Type("\x1bxab");
    EXPECT_EQ(PollKey(), "\x1b");
    EXPECT_EQ(PollKey(), "x");
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), "b");
    EXPECT_EQ(PollKey(), "");
    Type("\x1b[?62;22cq");
    EXPECT_EQ(PollKey(), "q");
    EXPECT_EQ(PollKey(), "");
}

// Echo is off from start to end; a poll turns off the line editing as well, for keys one at a
// time, and the next output turns it on again, so keys typed while the program works stay
// queued for it or the shell.
TEST_F(TerminalBackend, TheModesFromStartToEnd) {
    const auto ModeNow = [&] {
        termios Now{};
        tcgetattr(Slave, &Now);
        return Now;
    };
    termios Quiet = Before;
    Quiet.c_lflag &= ~ECHO;
    EXPECT_TRUE(SameMode(ModeNow(), Quiet));
    PollKey();
    const termios Polling = ModeNow();
    EXPECT_EQ(Polling.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(Polling.c_cc[VMIN], 0);
    EXPECT_EQ(Polling.c_cc[VTIME], 0);
    PrintText("x");
    EXPECT_TRUE(SameMode(ModeNow(), Quiet));
    PollKey();
    FlushConsole();
    EXPECT_TRUE(SameMode(ModeNow(), Before));
}

// A process polling the keyboard that a signal ends.
int PollUntilEnded() {
    StartConsole();
    PrintText("polling");
    for (;;) {
        PollKey();
        PauseBriefly(2);
    }
}

TEST(TerminalSignals, TheModeIsRestoredWhenASignalEndsThePolling) {
    struct Case {
        const char* Name;
        int Signal;
    };
    for (const Case& Each : {Case{"interrupt key", SIGINT}, Case{"termination", SIGTERM}}) {
        SCOPED_TRACE(Each.Name);
        PtySession Session(PollUntilEnded);
        ASSERT_TRUE(Session.WaitForOutput("polling"));
        ASSERT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
        if (Each.Signal == SIGINT)
            Session.SendKeys("\x03");
        else
            kill(Session.Child, SIGTERM);
        const auto Outcome = testing::FinishRun(Session, {.Status = 128 + Each.Signal}).Outcome;
        EXPECT_NE(Outcome.Output.find("polling"), std::string::npos);
    }
}

TEST(RealBinary, TheBannerOnATerminalAndTheModeUnchanged) {
    testing::TempDir Directory;
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
    };
    for (const Case& Each : {Case{{"/?"}, 0}, Case{{"missing.txt"}, 1}}) {
        const std::vector<std::string>& Arguments = Each.Arguments;
        SCOPED_TRACE(Arguments[0]);
        PtySession Session(Arguments, Directory.Path);
        // The usage screen waits ten seconds for a key; a key ends it at once.
        if (Arguments[0] == "/?" && Session.WaitForOutput("seconds"))
            Session.SendKeys("x");
        const auto [Outcome, Screen] = testing::FinishRun(Session, {.Status = Each.Status});
        const auto Rows = Screen.AllRows();
        EXPECT_NE(std::find(Rows.begin(), Rows.end(), "ZANK - Quorvane v0.02"), Rows.end())
            << Outcome.Output;
    }
}

TEST(RealBinary, RedirectedOutputGetsEveryByteByTheEnd) {
    testing::TempDir Directory;
    const auto Outcome = testing::RunZank({"/?"}, Directory.Path);
    EXPECT_EQ(Outcome.Status, 0);
    EXPECT_EQ(Outcome.Output.rfind("\r\nZANK - Quorvane v0.02\r\n", 0), 0u) << Outcome.Output;
}

TEST(RealBinary, AClosedPipeOnStandardOutputIsIgnored) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    close(Pipe[0]);
    const pid_t Child = fork();
    if (Child == 0) {
        const int Nothing = open("/dev/null", O_RDONLY);
        dup2(Nothing, 0);
        dup2(Pipe[1], 1);
        dup2(Pipe[1], 2);
        execl(ZANK_BINARY, ZANK_BINARY, "/?", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(Pipe[1]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// A pipe that its writer was handed with O_NONBLOCK set, as a shell's job may be, and whose
// reader comes late: the writes wait for it, and it gets every byte that a file gets, the
// report too.
TEST(RealBinary, ANonBlockingPipeThatIsReadLateGetsEveryByte) {
    testing::TempDir Directory;
    testing::WriteFile(Directory / "tags.txt", testing::CrLfLines(testing::NumberedLines(10000)));
    const std::string Whole = testing::RunZank({"tags.txt", "out.txt"}, Directory.Path).Output;
    testing::PipedRun Late(
        {testing::ZankCommand({"tags.txt", "out.txt"}), Directory.Path, "/dev/null",
         [] { fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK); }});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const testing::Outcome Result = Late.Finish();
    const std::string& Read = Result.Output;
    EXPECT_EQ(Result.Status, 0);
    EXPECT_GT(Whole.size(), 2u * 65536) << "more than the pipe holds";
    EXPECT_EQ(Read.size(), Whole.size());
    EXPECT_TRUE(testing::MaskTime(Read) == testing::MaskTime(Whole))
        << "the pipe's bytes end with "
        << ::testing::PrintToString(
               Read.substr(Read.size() - std::min<std::size_t>(Read.size(), 200)));
}

} // namespace
} // namespace zank
