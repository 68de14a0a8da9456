// The dialogue around the drawing, on the real program in a pseudo-terminal: the terminal's
// answers however late they come, the keys typed before and during a run, stops that nobody
// carries out and jobs brought to the foreground, silent pipes, --help, a screen never stale,
// narrow and plain terminals.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

namespace zank::testing {
namespace {

using namespace std::chrono_literals;

std::string Quoted(const std::string& Bytes) {
    return ::testing::PrintToString(Bytes);
}

std::string WithoutCarriageReturns(std::string Bytes) {
    Bytes.erase(std::remove(Bytes.begin(), Bytes.end(), '\r'), Bytes.end());
    return Bytes;
}

bool Reports(const std::string& Output, int Seconds) {
    return Output.find("ZANK took 00:00:" + std::string(Seconds < 10 ? "0" : "") +
                       std::to_string(Seconds) + " to do whatever it did.") != std::string::npos;
}

std::string TagsOfManyLines() {
    return CrLfLines(NumberedLines(3000));
}

// ---- The terminal's answers, and the keys typed meanwhile ----

// Keys typed at the terminal, so many milliseconds after its question.
struct Typing {
    int AtMs;
    std::string Keys;
};

// The run: the usage wait (-?), which the first keys typed end; or a sort run of 3000 lines
// into a regular file, or into a FIFO whose reader comes only at OutputMs, the run waiting in
// its opening until then, or reads a block every 100 ms until then, the run stalling on its
// writes between.
enum class Run { UsageWait, ToAFile, ToALateReader, ToASlowReader };

struct AnswerCase {
    const char* Name;
    Run Kind;
    int PositionMs;   // after the question; -1: never
    int AttributesMs; // -1: never
    std::string Attributes;
    int PieceBytes; // each answer in pieces of so many bytes (0: whole)
    int PieceGapMs;
    std::vector<Typing> Typed;
    std::vector<std::string> LinesLeft; // what the next program then reads, a line at a time
    int OutputMs = 0;
    bool GiveBackRefused = false;
};

// Reads the FIFO that Reader opened, without waiting, to its end, which only a writer that came
// and closed it brings, while the session's terminal is served; false when that end does not
// come within TimeoutMs.
bool ReadToTheWritersEnd(PtySession& Session, int Reader, int TimeoutMs) {
    char Block[4096];
    bool Written = false;
    return Session.WaitUntil(
        [&] {
            ssize_t Count = 0;
            while ((Count = read(Reader, Block, sizeof Block)) > 0)
                Written = true;
            return Count == 0 && Written;
        },
        TimeoutMs);
}

void PrintTo(const AnswerCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

PtyScreen TerminalOf(const AnswerCase& Case) {
    PtyScreen Terminal;
    // A screen of 60 rows holds all that the usage screen writes from the 12th.
    Terminal.Rows = 60;
    Terminal.StartRow = 12;
    Terminal.Answers = Case.PositionMs >= 0;
    Terminal.AnswerDelayMs = std::max(Case.PositionMs, 0);
    Terminal.AnswersAttributes = Case.AttributesMs >= 0;
    Terminal.AttributesDelayMs = Case.AttributesMs;
    if (!Case.Attributes.empty())
        Terminal.Attributes = Case.Attributes;
    Terminal.PieceBytes = Case.PieceBytes;
    Terminal.PieceGapMs = Case.PieceGapMs;
    return Terminal;
}

// When the position answer is whole, after the question.
int PositionWholeMs(const AnswerCase& Case) {
    const int Bytes = 7; // ESC [ 1 2 ; 1 R
    const int Pieces = Case.PieceBytes > 0 ? (Bytes + Case.PieceBytes - 1) / Case.PieceBytes : 1;
    return Case.PositionMs + (Pieces - 1) * Case.PieceGapMs;
}

class Dialogue : public ::testing::TestWithParam<AnswerCase> {};

// However the answers come, whole, late, in pieces or never, nothing of them is left for the
// next program, and no key typed meanwhile is lost or moved: they come in the order typed, and
// a line typed is read as a line. The usage wait runs its ten seconds, or ends by the first key
// typed after its prompt and takes no other. An answer in time places the screen where the
// cursor stood.
TEST_P(Dialogue, LeavesTheNextProgramTheKeysTypedAndNothingElse) {
    const AnswerCase& Case = GetParam();
    TempDir Dir;
    const bool UsageWait = Case.Kind == Run::UsageWait;
    const std::vector<std::string> Arguments =
        UsageWait ? std::vector<std::string>{"-?"}
                  : std::vector<std::string>{"tags.txt", "out.txt"};
    if (!UsageWait)
        WriteFile(Dir / "tags.txt", TagsOfManyLines());
    if (Case.Kind == Run::ToALateReader || Case.Kind == Run::ToASlowReader) {
        ASSERT_EQ(mkfifo((Dir / "out.txt").c_str(), 0600), 0);
    }
    int Reader = -1;
    if (Case.Kind == Run::ToASlowReader)
        Reader = open((Dir / "out.txt").c_str(), O_RDONLY | O_NONBLOCK);
    const PtyScreen Terminal = TerminalOf(Case);
    PtySession Session(
        [&] {
            if (Case.GiveBackRefused && !RefuseGivingBack())
                return 126;
            if (chdir(Dir.Path.c_str()) != 0)
                return 127;
            ExecZank(Arguments);
        },
        Terminal);
    char Block[4096];
    auto LastRead = std::chrono::steady_clock::now();
    const auto ReadSlowly = [&] {
        if (Reader >= 0 && std::chrono::steady_clock::now() - LastRead >= 100ms) {
            LastRead = std::chrono::steady_clock::now();
            if (read(Reader, Block, sizeof Block) < 0 && errno != EAGAIN)
                ADD_FAILURE() << "cannot read the run's output";
        }
    };
    ASSERT_TRUE(Session.WaitForOutput("\x1b[6n"));
    for (const Typing& Each : Case.Typed) {
        Session.KeepAnsweringUntil(Each.AtMs, ReadSlowly);
        Session.SendKeys(Each.Keys);
    }
    if (!UsageWait && Case.Kind != Run::ToAFile) {
        Session.KeepAnsweringUntil(Case.OutputMs, ReadSlowly);
        if (Reader < 0)
            Reader = open((Dir / "out.txt").c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_TRUE(ReadToTheWritersEnd(Session, Reader, 10000));
        close(Reader);
    }
    const auto [Outcome, Screen] = FinishRun(Session, {.TimeoutMs = 20000});
    EXPECT_EQ(LinesLeftOnTheTerminal(Session), Case.LinesLeft);
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Session.Before), "") << "nothing but whole lines";
    EXPECT_EQ(Screen.PositionRequests, 1);
    if (UsageWait) {
        EXPECT_EQ(Reports(Outcome.Output, 10), Case.Typed.empty()) << Quoted(Outcome.Output);
        EXPECT_NE(Outcome.Output.find("ZANK took "), std::string::npos);
    }
    const int PositionMs = PositionWholeMs(Case);
    if (Case.PositionMs < 0 || PositionMs > 600 || PositionMs < 400) {
        EXPECT_EQ(Screen.RowText(Terminal.StartRow + 1) == BannerRows[1],
                  Case.PositionMs >= 0 && PositionMs < 400)
            << Screen.RowText(Terminal.StartRow + 1);
    }
}

const AnswerCase AnswerCases[] = {
    // The usage wait, whenever the answers come.
    {"UsageWaitAnsweredAtOnce", Run::UsageWait, 0, 0, "", 0, 0, {}, {}},
    {"UsageWaitAnsweredAfter50ms", Run::UsageWait, 50, 50, "", 0, 0, {}, {}},
    {"UsageWaitAnsweredAfter300ms", Run::UsageWait, 300, 300, "", 0, 0, {}, {}},
    {"UsageWaitAnsweredAfter800ms", Run::UsageWait, 800, 800, "", 0, 0, {}, {}},
    {"UsageWaitNeverAnswered", Run::UsageWait, -1, -1, "", 0, 0, {}, {}},
    // xterm's answer of 35 bytes, after the start has stopped waiting for it.
    {"UsageWaitXtermAnswersAfter600ms", Run::UsageWait, 600, 600, XtermAttributes, 0, 0, {}, {}},
    // Both answers a byte every 40 ms, in all 1.7 s.
    {"UsageWaitAnsweredByteByByte", Run::UsageWait, 0, 0, XtermAttributes, 1, 40, {}, {}},
    // A key ends the wait, and the line typed with it is left whole.
    {"UsageWaitEndedByAKeyAfterALateAnswer",
     Run::UsageWait,
     600,
     600,
     XtermAttributes,
     0,
     0,
     {{1500, "xecho after\r"}},
     {"echo after\n"}},
    // A line typed before a late answer, and one after it, come in that order.
    {"KeysAroundALateAnswer",
     Run::ToASlowReader,
     800,
     800,
     XtermAttributes,
     0,
     0,
     {{150, "echo one\r"}, {1200, "echo two\r"}},
     {"echo one\n", "echo two\n"},
     3000},
    // The same while the run waits for its output's reader all the time.
    {"KeysAroundALateAnswerWhileTheRunWaits",
     Run::ToALateReader,
     800,
     800,
     XtermAttributes,
     0,
     0,
     {{150, "echo one\r"}, {1200, "echo two\r"}},
     {"echo one\n", "echo two\n"},
     3000},
    // Enter typed while the answers are awaited is a line end for the next program.
    {"AnEnterWhileTheAnswersAreAwaited",
     Run::ToAFile,
     300,
     300,
     "",
     0,
     0,
     {{100, "hello\r"}},
     {"hello\n"}},
    // tmux's answer 150 ms after the position, which came at once.
    {"AttributesJustAfterThePosition",
     Run::ToAFile,
     0,
     150,
     TmuxAttributes,
     0,
     0,
     {{50, "echo one\r"}},
     {"echo one\n"}},
    {"PositionAt490msAttributesAt510ms",
     Run::ToAFile,
     490,
     510,
     "",
     0,
     0,
     {{100, "echo one\r"}},
     {"echo one\n"}},
    // A byte every 30 ms from 300 ms on; keys typed before the answers, while they come (they
    // come after them, as over one link) and after them.
    {"AnsweredByteByByte",
     Run::ToASlowReader,
     300,
     300,
     XtermAttributes,
     1,
     30,
     {{100, "echo one\r"}, {700, "echo two\r"}, {2500, "echo three\r"}},
     {"echo one\n", "echo two\n", "echo three\n"},
     3000},
    // xterm's answer in pieces of 10 bytes, 150 ms apart.
    {"AnsweredInPieces",
     Run::ToALateReader,
     200,
     200,
     XtermAttributes,
     10,
     150,
     {{100, "echo one\r"}, {1500, "echo two\r"}},
     {"echo one\n", "echo two\n"},
     2500},
    {"TmuxAnswersAfter600ms",
     Run::ToAFile,
     600,
     600,
     TmuxAttributes,
     0,
     0,
     {{300, "echo one\r"}},
     {"echo one\n"}},
    {"NeverAnswered",
     Run::ToASlowReader,
     -1,
     -1,
     "",
     0,
     0,
     {{150, "echo one\r"}, {2500, "echo two\r"}},
     {"echo one\n", "echo two\n"},
     3000},
    // Where the system refuses to give keys back, those typed while the answers are on their way
    // are lost, and no others: not those typed once the answers are in, nor those typed after
    // the two seconds that a terminal that never answers is given.
    {"AnsweredWhereKeysCannotGoBack",
     Run::ToASlowReader,
     300,
     300,
     "",
     0,
     0,
     {{100, "echo lost\r"}, {1000, "echo kept\r"}},
     {"echo kept\n"},
     1500,
     true},
    {"NeverAnsweredWhereKeysCannotGoBack",
     Run::ToALateReader,
     -1,
     -1,
     "",
     0,
     0,
     {{2500, "echo late\r"}},
     {"echo late\n"},
     3000,
     true},
};

INSTANTIATE_TEST_SUITE_P(Answers, Dialogue, ::testing::ValuesIn(AnswerCases),
                         [](const auto& Case) { return std::string(Case.param.Name); });

// ---- Keys typed before and during a run ----

// Typed while the terminal does not echo, as a shell's line editor reads them.
termios QuietMode(const PtySession& Session) {
    termios Quiet = Session.Before;
    Quiet.c_lflag &= ~ECHO;
    tcsetattr(Session.Slave, TCSANOW, &Quiet);
    return Quiet;
}

// A line typed before the run waits in the terminal's queue, which the program then leaves
// alone; a literal Ctrl-C in it stays a byte for the shell.
TEST(TypedKeys, TypedAheadStayInTheQueueUntouched) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", TagsOfManyLines());
    int Gate[2];
    ASSERT_EQ(pipe(Gate), 0);
    PtyScreen Terminal;
    Terminal.AnswerDelayMs = 300;
    PtySession Session([&] { return StartThroughGate(Gate, Dir.Path, {"tags.txt"}); }, Terminal);
    close(Gate[0]);
    const termios Quiet = QuietMode(Session);
    Session.SendKeys("echo first \x16\x03\r");
    ASSERT_EQ(write(Gate[1], "g", 1), 1);
    close(Gate[1]);
    const PtyOutcome Run = FinishRun(Session, {.Mode = Quiet}).Outcome;
    EXPECT_EQ(Session.PositionRequests, 0) << "keys waited: the terminal is not asked";
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Run.After), "echo first \x03\n");
}

// A line typed while the answer is on its way is read with it, and given back at once, its CR
// made a line end as the mode found makes it: a line typed later comes after it.
TEST(TypedKeys, DuringTheAnswerAreGivenBackAtOnceAndInOrder) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", TagsOfManyLines());
    ASSERT_EQ(mkfifo((Dir / "out.txt").c_str(), 0600), 0);
    PtyScreen Terminal;
    Terminal.AnswerDelayMs = 300;
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path, "", Terminal);
    ASSERT_TRUE(Session.WaitForOutput("\x1b[6n"));
    Session.SendKeys("echo during\r");
    // The run waits for the output's reader, with the banner shown.
    ASSERT_TRUE(Session.WaitForOutput("1994 Quorvane"));
    Session.SendKeys("echo after\r");
    std::this_thread::sleep_for(200ms);
    const int Fifo = open((Dir / "out.txt").c_str(), O_RDONLY);
    char Block[4096];
    while (read(Fifo, Block, sizeof Block) > 0) {
    }
    close(Fifo);
    const PtyOutcome Run = FinishRun(Session).Outcome;
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Run.After), "echo during\necho after\n");
    EXPECT_EQ(Run.Output.find("echo"), std::string::npos) << "not echoed";
}

// ---- Stops and the foreground ----

// A small job-control shell in a session's child. The job runs the program with Arguments in
// Directory in a process group of its own, in the foreground or, with Background, not. The
// shell reads its commands from the pipe Commands: "f" puts the job in the foreground (with
// SIGCONT when it is stopped, as fg does), "b" lets it go on in the background (bg). When the
// job stops, the shell takes the terminal back. Its status is the job's.
int JobShell(const std::string& Directory, const std::vector<std::string>& Arguments,
             bool Background, const int Commands[2]) {
    close(Commands[1]);
    signal(SIGTTOU, SIG_IGN);
    const pid_t Job = fork();
    if (Job == 0) {
        setpgid(0, 0);
        if (!Background)
            tcsetpgrp(0, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        if (chdir(Directory.c_str()) != 0)
            _exit(127);
        ExecZank(Arguments);
    }
    setpgid(Job, Job);
    if (!Background)
        tcsetpgrp(0, Job);
    bool Stopped = false;
    for (;;) {
        int Status = 0;
        const pid_t Changed = waitpid(Job, &Status, WUNTRACED | WNOHANG);
        if (Changed == Job && !WIFSTOPPED(Status))
            return StatusOf(Status);
        if (Changed == Job) {
            Stopped = true;
            tcsetpgrp(0, getpgrp());
        }
        pollfd Readable{Commands[0], POLLIN, 0};
        char Command = 0;
        if (poll(&Readable, 1, 10) <= 0 || read(Commands[0], &Command, 1) != 1)
            continue;
        if (Command == 'f')
            tcsetpgrp(0, Job);
        if (Stopped)
            kill(-Job, SIGCONT);
        Stopped = false;
    }
}

struct Job {
    int Commands[2] = {-1, -1};
    Job() {
        if (pipe(Commands) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Job() { close(Commands[1]); }
    void Tell(char Command) const {
        if (write(Commands[1], &Command, 1) != 1)
            throw std::runtime_error("the job shell is gone");
    }
};

// What the user, the shell and the test do while a job runs, one after another. A usage wait
// started in the foreground has first shown its prompt and taken its keyboard mode.
enum class Act {
    AwaitKeyMode,       // the usage wait's keyboard mode: keys one at a time, not echoed
    AwaitNoEcho,        // a sort run's mode: the keys typed are not echoed
    ExpectKeyMode,      // the usage wait's keyboard mode, at once
    ExpectShellMode,    // the terminal in the mode that the job found, the shell's, at once
    ExpectNothingDrawn, // nothing of the job's on the terminal yet
    Stop,               // Ctrl-Z at the terminal; a shell, where there is one, has the terminal
                        // back in its mode
    Foreground,         // fg
    Background,         // bg
    Pause,              // for Milliseconds
};

struct Step {
    Act What;
    int Milliseconds = 0;
};

enum class Started { Alone, InTheForeground, InTheBackground };

// How the run ends after the steps: a key ends the usage wait, the wait ends at once (its
// deadline passed while the job was stopped), or a reader reads the sort run's output.
enum class Ending { ByKey, AtOnce, OutputRead };

struct JobCase {
    const char* Name;
    // The usage wait (-?), or a sort run of 3000 lines into a FIFO that is read only at the end
    // and while the test waits for the run's mode.
    std::vector<std::string> Arguments;
    Started Start;
    std::vector<Step> Steps;
    Ending End;
    std::string Term = "xterm";
};

void PrintTo(const JobCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class JobControl : public ::testing::TestWithParam<JobCase> {};

// Each run ends with status 0 and the terminal in the mode that it found; the key that ends a
// usage wait is not echoed. Going on from the last fg, the usage wait's window goes on from
// where the shell left the cursor, the prompt drawn there again; a job that began in the
// background draws there all that it wrote.
TEST_P(JobControl, GoesOnInItsModeAndLeavesTheShellsMode) {
    const JobCase& Case = GetParam();
    TempDir Dir;
    const bool SortRun = Case.Arguments.size() > 1;
    int Reader = -1;
    if (SortRun) {
        WriteFile(Dir / "tags.txt", TagsOfManyLines());
        ASSERT_EQ(mkfifo((Dir / Case.Arguments[1]).c_str(), 0600), 0);
        Reader = open((Dir / Case.Arguments[1]).c_str(), O_RDONLY | O_NONBLOCK);
    }
    Job Shell;
    PtyScreen Terminal;
    Terminal.Term = Case.Term;
    std::unique_ptr<PtySession> Session;
    if (Case.Start == Started::Alone)
        Session = std::make_unique<PtySession>(Case.Arguments, Dir.Path, "", Terminal);
    else
        Session = std::make_unique<PtySession>(
            [&] {
                return JobShell(Dir.Path, Case.Arguments, Case.Start == Started::InTheBackground,
                                Shell.Commands);
            },
            Terminal);
    close(Shell.Commands[0]);
    char Block[4096];
    // The output is read a block at a time, so that the run goes on slowly and is seen going on.
    const auto ReadABlock = [&] {
        if (Reader >= 0 && read(Reader, Block, sizeof Block) < 0 && errno != EAGAIN)
            ADD_FAILURE() << "cannot read the run's output";
    };
    const auto Awaits = [&](const std::function<bool()>& Condition) {
        return Session->WaitUntil(
            [&] {
                ReadABlock();
                return Condition();
            },
            5000);
    };
    const auto KeyMode = [&] { return InKeyMode(*Session); };
    const auto NoEcho = [&] { return (Session->Mode().c_lflag & ECHO) == 0; };
    const auto ShellMode = [&] { return SameMode(Session->Mode(), Session->Before); };
    if (!SortRun && Case.Start != Started::InTheBackground) {
        ASSERT_TRUE(Session->WaitForOutput(Prompt));
        ASSERT_TRUE(Awaits(KeyMode)) << "the usage wait's keyboard mode";
    }
    std::size_t GoneOn = 0; // the output's length at the last fg
    for (const Step& Each : Case.Steps) {
        switch (Each.What) {
        case Act::AwaitKeyMode:
            ASSERT_TRUE(Awaits(KeyMode)) << "the usage wait's keyboard mode";
            break;
        case Act::AwaitNoEcho:
            ASSERT_TRUE(Awaits(NoEcho)) << "the keys typed from the fg on are not echoed";
            break;
        case Act::ExpectKeyMode:
            EXPECT_TRUE(KeyMode()) << "echo and line editing stay off";
            break;
        case Act::ExpectShellMode:
            EXPECT_TRUE(ShellMode()) << "the terminal is the shell's while the job runs behind";
            break;
        case Act::ExpectNothingDrawn:
            Session->WaitUntil([] { return false; }, 100); // what was sent so far
            EXPECT_EQ(Session->Output.find(BannerRows[1]), std::string::npos)
                << "drawn in the background: " << Quoted(Session->Output);
            break;
        case Act::Stop:
            Session->SendKeys("\x1a");
            if (Case.Start != Started::Alone) {
                ASSERT_TRUE(Awaits(ShellMode)) << "the shell's mode while the job is stopped";
            }
            break;
        case Act::Foreground:
            Shell.Tell('f');
            GoneOn = Session->Output.size();
            break;
        case Act::Background:
            Shell.Tell('b');
            break;
        case Act::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(Each.Milliseconds));
            break;
        }
    }
    int TimeoutMs = 5000; // well before the usage wait's ten seconds
    if (Case.End == Ending::ByKey) {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(KeyMode()) << "the usage wait goes on";
        Session->SendKeys("#");
    } else if (Case.End == Ending::OutputRead) {
        EXPECT_TRUE(ReadToTheWritersEnd(*Session, Reader, 30000));
        close(Reader);
        TimeoutMs = 30000;
    }
    const std::string After =
        FinishRun(*Session, {.TimeoutMs = TimeoutMs}).Outcome.Output.substr(GoneOn);
    EXPECT_EQ(After.find('#'), std::string::npos) << "the key is not echoed";
    if (Case.Start == Started::InTheBackground) {
        EXPECT_NE(After.find(BannerRows[1]), std::string::npos) << "all that it wrote, at the fg";
    }
    if (!SortRun) {
        EXPECT_LT(After.find(Prompt), After.find("ZANK took "));
        EXPECT_NE(After.find("ZANK took "), std::string::npos);
    }
}

const JobCase JobCases[] = {
    // Ctrl-Z where no shell carries the stop out: the program is the leader of its own
    // session, so its process group is orphaned and the kernel drops the stop. It goes on at
    // once in its mode.
    {"AStopThatNobodyCarriesOut",
     {"-?"},
     Started::Alone,
     {{Act::Stop}, {Act::Pause, 300}, {Act::ExpectKeyMode}},
     Ending::ByKey},
    // Ctrl-Z during the usage wait, then fg: the shell gets the terminal in the mode it was
    // found in; going on, the wait is in its keyboard mode again and ends by a key.
    {"StoppedThenBroughtBack",
     {"-?"},
     Started::InTheForeground,
     {{Act::Stop}, {Act::Pause, 300}, {Act::Foreground}, {Act::AwaitKeyMode}},
     Ending::ByKey},
    // The same, stopped past the wait's deadline: going on, it ends at once.
    {"StoppedPastTheDeadline",
     {"-?"},
     Started::InTheForeground,
     {{Act::Stop}, {Act::Pause, 10'500}, {Act::Foreground}},
     Ending::AtOnce},
    // Ctrl-Z, fg, Ctrl-Z, fg: each time the job goes on in its keyboard mode.
    {"StoppedAndBroughtBackTwice",
     {"-?"},
     Started::InTheForeground,
     {{Act::Stop},
      {Act::Pause, 200},
      {Act::Foreground},
      {Act::AwaitKeyMode},
      {Act::Stop},
      {Act::Pause, 200},
      {Act::Foreground},
      {Act::AwaitKeyMode}},
     Ending::ByKey},
    // Ctrl-Z, bg, fg: going on in the background it would draw, and stops instead, leaving the
    // terminal alone; brought back, it takes the terminal again.
    {"StoppedSentToTheBackgroundThenBroughtBack",
     {"-?"},
     Started::InTheForeground,
     {{Act::Stop},
      {Act::Background},
      {Act::Pause, 500},
      {Act::ExpectShellMode},
      {Act::Foreground},
      {Act::AwaitKeyMode}},
     Ending::ByKey},
    // zank -? & then fg: the job stops before it draws anything, in the shell's mode, and the
    // shell's fg brings it back.
    {"AUsageWaitStartedInTheBackgroundThenBroughtToTheForeground",
     {"-?"},
     Started::InTheBackground,
     {{Act::Pause, 500},
      {Act::ExpectShellMode},
      {Act::ExpectNothingDrawn},
      {Act::Foreground},
      {Act::AwaitKeyMode}},
     Ending::ByKey},
    // The same on a terminal without cursor sequences, whose rows are drawn otherwise: the
    // keyboard mode is taken at the fg all the same.
    {"AUsageWaitUnderTermDumbStartedInTheBackgroundThenBroughtToTheForeground",
     {"-?"},
     Started::InTheBackground,
     {{Act::Pause, 500},
      {Act::ExpectShellMode},
      {Act::ExpectNothingDrawn},
      {Act::Foreground},
      {Act::AwaitKeyMode}},
     Ending::ByKey,
     "dumb"},
    // zank tags.txt out.txt & then fg: the run stops before it draws, in the shell's mode; from the
    // fg on the keys typed are not echoed.
    {"ASortRunStartedInTheBackgroundThenBroughtToTheForeground",
     {"tags.txt", "out.txt"},
     Started::InTheBackground,
     {{Act::Pause, 500},
      {Act::ExpectShellMode},
      {Act::ExpectNothingDrawn},
      {Act::Foreground},
      {Act::AwaitNoEcho}},
     Ending::OutputRead},
};

INSTANTIATE_TEST_SUITE_P(Jobs, JobControl, ::testing::ValuesIn(JobCases),
                         [](const auto& Case) { return std::string(Case.param.Name); });

// Ctrl-Z while the answers are on their way (they come after the start has stopped waiting for
// the position): the stop waits for them, so that the shell that then has the terminal never
// reads them, and a line typed meanwhile is the shell's.
TEST(Stops, CtrlZWhileTheAnswersAreOnTheirWayLeavesTheShellOnlyTheKeys) {
    TempDir Dir;
    Job Shell;
    PtyScreen Terminal;
    Terminal.AnswerDelayMs = 600;
    Terminal.Attributes = XtermAttributes;
    PtySession Session([&] { return JobShell(Dir.Path, {"-?"}, false, Shell.Commands); }, Terminal);
    close(Shell.Commands[0]);
    ASSERT_TRUE(Session.WaitForOutput("\x1b[6n"));
    Session.KeepAnsweringUntil(100);
    Session.SendKeys("\x1a");
    Session.KeepAnsweringUntil(200);
    Session.SendKeys("echo mark\r");
    ASSERT_TRUE(Session.WaitUntil([&] { return SameMode(Session.Mode(), Session.Before); }))
        << "the shell's mode while the job is stopped";
    Session.KeepAnsweringUntil(1200);
    EXPECT_EQ(LinesLeftOnTheTerminal(Session), std::vector<std::string>{"echo mark\n"});
    EXPECT_EQ(KeysLeftOnTheTerminal(Session, Session.Before), "");
    tcsetattr(Session.Slave, TCSANOW, &Session.Before);
    Shell.Tell('f');
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
    Session.SendKeys("#");
    FinishRun(Session, {.TimeoutMs = 5000});
}

// A shell that starts the program in a process group of its own and lets that group's first
// process end: no process of the group has a parent in the session then, so no shell controls
// it, and the kernel carries out no stop of it. The program runs in the background until the
// shell reads "f" from the pipe Commands and gives it the terminal, which no signal says. The
// shell's status is 0 once the program has ended.
int OrphaningShell(const std::string& Directory, const std::vector<std::string>& Arguments,
                   const int Commands[2]) {
    close(Commands[1]);
    signal(SIGTTOU, SIG_IGN);
    int Ended[2];
    if (pipe(Ended) != 0)
        return 126;
    const pid_t Group = fork();
    if (Group == 0) {
        setpgid(0, 0);
        if (fork() == 0) {
            close(Ended[0]);
            signal(SIGTTOU, SIG_DFL);
            if (chdir(Directory.c_str()) != 0)
                _exit(127);
            ExecZank(Arguments); // Ended[1] stays open in it until it ends
        }
        _exit(0);
    }
    close(Ended[1]);
    setpgid(Group, Group);
    waitpid(Group, nullptr, 0);
    for (;;) {
        pollfd Waiting[2] = {{Ended[0], POLLIN, 0}, {Commands[0], POLLIN, 0}};
        if (poll(Waiting, 2, -1) <= 0)
            continue;
        char Byte = 0;
        if ((Waiting[0].revents & (POLLIN | POLLHUP)) != 0)
            return 0;
        if (read(Commands[0], &Byte, 1) == 1 && Byte == 'f')
            tcsetpgrp(0, Group);
    }
}

// Where no stop can be carried out, a run in the background holds its display: it draws
// nothing, and draws it all when it comes to the foreground, in its keyboard mode; on a
// terminal without cursor sequences too, which is asked nothing.
TEST(Background, AJobThatCannotStopHoldsItsDisplayUntilItComesToTheForeground) {
    for (const char* Term : {"xterm", "dumb"}) {
        SCOPED_TRACE(Term);
        TempDir Dir;
        Job Shell;
        PtyScreen Terminal;
        Terminal.Term = Term;
        PtySession Session([&] { return OrphaningShell(Dir.Path, {"-?"}, Shell.Commands); },
                           Terminal);
        close(Shell.Commands[0]);
        Session.WaitUntil([] { return false; }, 700);
        EXPECT_EQ(Session.Output, "") << "drawn in the background";
        EXPECT_TRUE(SameMode(Session.Mode(), Session.Before));
        Shell.Tell('f');
        ASSERT_TRUE(Session.WaitForOutput(Prompt));
        ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
        Session.SendKeys("#");
        const auto [Run, Screen] = FinishRun(Session, {.TimeoutMs = 5000});
        const std::vector<std::string> Rows = Screen.AllRows();
        EXPECT_NE(std::find(Rows.begin(), Rows.end(), BannerRows[1]), Rows.end())
            << Quoted(Run.Output);
    }
}

// ---- The way out ----

// A terminal that never answers keeps the way out waiting for the answers, up to two seconds
// after the question; Ctrl-C meanwhile ends the run by the interrupt, as anywhere else.
TEST(WayOut, AnInterruptWhileTheAnswersAreAwaitedEndsTheRunByIt) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(3)));
    PtyScreen Silent;
    Silent.Answers = Silent.AnswersAttributes = false;
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path, "", Silent);
    ASSERT_TRUE(Session.WaitForOutput("ZANK took "));
    Session.KeepAnsweringUntil(1000);
    Session.SendKeys("\x03");
    FinishRun(Session, {.Status = 128 + SIGINT, .TimeoutMs = 5000});
}

// Another program that sets the terminal's mode while the usage wait runs (stty from another
// shell on that terminal, say) has the mode from then on: the program neither changes it again nor
// restores its own at the end.
TEST(WayOut, AModeThatAnotherProgramSetMeanwhileIsLeftAsItIs) {
    TempDir Dir;
    PtySession Session({"-?"}, Dir.Path);
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
    termios Pagers = Session.Before;
    Pagers.c_lflag &= ~(ICANON | ECHO);
    Pagers.c_cc[VMIN] = 1;
    Pagers.c_cc[VTIME] = 0;
    tcsetattr(Session.Slave, TCSANOW, &Pagers);
    Session.SendKeys("q");
    FinishRun(Session, {.TimeoutMs = 5000, .Mode = Pagers});
}

// The calls in the program's ioctls that strace logged, in order: TCGETS, TCSETS, ... each
// with its arguments.
std::vector<std::string> Ioctls(const std::string& Log) {
    std::vector<std::string> Calls;
    std::istringstream Lines(Log);
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.rfind("ioctl(", 0) == 0)
            Calls.push_back(Line);
    return Calls;
}

// Whether a TCSETS that strace logged turns echo on, as the mode found has it.
bool SetsEcho(const std::string& Call) {
    const std::string Field = "c_lflag=";
    const std::size_t Flags = Call.find(Field);
    if (Flags == std::string::npos)
        return false;
    const std::size_t First = Flags + Field.size();
    const std::string Set = Call.substr(First, Call.find_first_of(",}", First) - First);
    return ("|" + Set + "|").find("|ECHO|") != std::string::npos;
}

// The restore of the terminal's mode at the way out, interrupted once (strace makes the call
// fail with EINTR), is made again.
TEST(WayOut, AnInterruptedRestoreOfTheModeIsMadeAgain) {
    if (!CanTrace())
        GTEST_SKIP() << "strace cannot trace here";
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(3)));
    const auto Traced = [&](const std::string& Inject, const std::string& Log) {
        PtySession Session([&] {
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (chdir(Dir.Path.c_str()) != 0)
                return 127;
            std::vector<std::string> Command = {"strace", "-qq", "-o", Log, "-e", "trace=ioctl"};
            if (!Inject.empty())
                Command.insert(Command.end(), {"-e", "inject=ioctl:error=EINTR:when=" + Inject});
            Command.insert(Command.end(), {ZANK_BINARY, "tags.txt", "out.txt"});
            std::vector<char*> Argv;
            for (std::string& Word : Command)
                Argv.push_back(Word.data());
            Argv.push_back(nullptr);
            execvp(Argv[0], Argv.data());
            return 127;
        });
        return FinishRun(Session, {.TimeoutMs = 20000}).Outcome;
    };
    // The last TCSETS of a run, found by tracing one; the count of calls before it may differ
    // from run to run, so the injection is tried until it meets the restore.
    for (int Try = 0; Try < 8; ++Try) {
        Traced("", Dir / "probe.log");
        const std::vector<std::string> Probe = Ioctls(ReadFile(Dir / "probe.log"));
        std::size_t Last = Probe.size();
        while (Last > 0 && Probe[Last - 1].find("TCSETS") == std::string::npos)
            --Last;
        ASSERT_GT(Last, 0u) << ReadFile(Dir / "probe.log");
        const PtyOutcome Run = Traced(std::to_string(Last), Dir / "inject.log");
        const std::vector<std::string> Calls = Ioctls(ReadFile(Dir / "inject.log"));
        if (Calls.size() >= Last && Calls[Last - 1].find("TCSETS") != std::string::npos &&
            Calls[Last - 1].find("INJECTED") != std::string::npos && SetsEcho(Calls[Last - 1]))
            return; // FinishRun checked the mode and the status
        if (::testing::Test::HasFailure())
            return;
    }
    FAIL() << "the injection never met the restore";
}

// ---- Which terminal ----

// Standard input as /dev/tty, the terminal that standard output is by another name: the
// terminal is asked where its cursor stands all the same.
TEST(WhichTerminal, DevTtyAsStandardInputIsTheTerminalDrawnOn) {
    TempDir Dir;
    PtySession Session([&] {
        const int Terminal = open("/dev/tty", O_RDWR);
        if (Terminal < 0 || dup2(Terminal, 0) < 0 || chdir(Dir.Path.c_str()) != 0)
            return 127;
        ExecZank({"-?"});
    });
    ASSERT_TRUE(Session.WaitForOutput(Prompt));
    ASSERT_TRUE(Session.WaitUntil([&] { return InKeyMode(Session); }));
    Session.SendKeys("#");
    FinishRun(Session, {.TimeoutMs = 5000});
    EXPECT_EQ(Session.PositionRequests, 1);
}

// ---- Pipes and --help ----

// sleep 30 | zank: the silent pipe never blocks a poll, and the wait ends after ten seconds.
TEST(SilentPipe, TheUsageWaitEndsAfterItsTenSeconds) {
    TempDir Dir;
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const std::string Input = "/dev/fd/" + std::to_string(Pipe[0]);
    const Outcome Run = RunZank({}, Dir.Path, Input);
    close(Pipe[0]);
    close(Pipe[1]);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_TRUE(Reports(Run.Output, 10)) << Run.Output;
}

// zank --help | cat on a terminal: at once, status 0, and the terminal never touched.
TEST(Help, IntoAPipeEndsAtOnceWithTheModeUntouched) {
    TempDir Dir;
    PtySession Session([&] {
        if (chdir(Dir.Path.c_str()) != 0)
            return 127;
        const std::string Command = std::string(ZANK_BINARY) + " --help | cat";
        execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
    const PtyOutcome Run = FinishRun(Session, {.TimeoutMs = 5000}).Outcome;
    EXPECT_EQ(Session.PositionRequests, 0);
    EXPECT_NE(Run.Output.find(UsageRows.back()), std::string::npos) << Quoted(Run.Output);
    EXPECT_EQ(Run.Output.find(Prompt), std::string::npos);
}

// ---- A screen never stale ----

TEST(StaleScreen, AFifoAsOutputShowsTheBannerBeforeAReaderOpensIt) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(3)));
    ASSERT_EQ(mkfifo((Dir / "out.txt").c_str(), 0600), 0);
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_TRUE(Session.WaitForOutput("Freeware.  (c) 1994 Quorvane", 5000));
    const int Fifo = open((Dir / "out.txt").c_str(), O_RDONLY);
    char Block[4096];
    while (read(Fifo, Block, sizeof Block) > 0) {
    }
    close(Fifo);
    FinishRun(Session, {.TimeoutMs = 10000});
}

// ---- Narrow and plain terminals ----

// Rows broken where a 60-column terminal breaks them: nothing on its last row, and the report
// and the notice whole above the prompt.
TEST(NarrowTerminal, KeepsItsLastRowAndTheReportWhole) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines({"A line much longer than sixty columns, which the "
                                           "terminal would break at its own edge, twice over.",
                                           "Apple pie", "Zebra crossing"}));
    PtyScreen Terminal;
    Terminal.Rows = 20;
    Terminal.Columns = 60;
    Terminal.StartRow = 20;
    const std::string Before = "\x1b[2J\x1b[20;1Hrow 20 stays\x1b[20;1H";
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path, "", Terminal);
    const auto [Run, Screen] = FinishRun(Session, {.TimeoutMs = 10000});
    EXPECT_EQ(Screen.RowText(20), "") << "the last row is not written";
    EXPECT_EQ(Screen.Column, 1);
    EXPECT_LE(Screen.Row, 19);
    // The notice's rows, each broken at column 60 where it is longer, stand above the cursor.
    std::string Shown;
    for (const std::string& Row : Screen.AllRows())
        Shown += Row + (Row.size() < 60 ? "\n" : "");
    std::string Notice;
    for (const std::string& Row : NoticeRows)
        Notice += Row + "\n";
    EXPECT_NE(Shown.find("ZANK took "), std::string::npos) << Shown;
    EXPECT_NE(Shown.find(Notice), std::string::npos) << Shown;
    if (PyteAvailable()) {
        const EmulatedScreen Emulated = EmulateTerminal(Before + Run.Output, 20, 60);
        EXPECT_EQ(Emulated.Rows.back(), "row 20 stays");
        EXPECT_LE(Emulated.Row, 19);
    }
}

// TERM=vt100: only what a VT100 has, the interpreter told so; column moves by row and column.
TEST(Vt100, GetsOnlyTheSequencesThatItHas) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    PtyScreen Terminal;
    Terminal.Term = "vt100";
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path, "", Terminal);
    const std::string Output = FinishRun(Session, {.TimeoutMs = 10000}).Outcome.Output;
    EXPECT_NE(Output.find("ZANK took "), std::string::npos);
}

// TERM=dumb, as in an editor's shell buffer: no escape sequence at all, and no question.
TEST(PlainTerminal, GetsNoEscapeSequence) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", ReadFile(SourceDirectory() + "/samples/TAGS.TXT"));
    PtyScreen Terminal;
    Terminal.Term = "dumb";
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path, "", Terminal);
    const PtyOutcome Run = FinishRun(Session, {.TimeoutMs = 10000}).Outcome;
    EXPECT_EQ(Run.Output.find('\x1b'), std::string::npos) << Quoted(Run.Output);
    // Line by line, each row as it was left: the report and the notice at the end, and the
    // prompt to come on a fresh line.
    std::string Ending = MaskedReportRow + "\n";
    for (const std::string& Row : NoticeRows)
        Ending += Row + "\n";
    const std::string Lines = WithoutCarriageReturns(MaskTime(Run.Output));
    ASSERT_GE(Lines.size(), Ending.size());
    EXPECT_EQ(Lines.substr(Lines.size() - Ending.size()), Ending) << Quoted(Lines);
}

} // namespace
} // namespace zank::testing
