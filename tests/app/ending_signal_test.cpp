// Signals sent to the real program: one that was ignored when it started stays ignored; every
// signal that ends it leaves the terminal in the mode it found, the console's owed output sent
// and, on a terminal, the cursor at the start of a fresh row.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/console.hpp"
#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

namespace zank::testing {
namespace {

using namespace std::chrono_literals;

// A run whose output file is a FIFO waits in its opening until a reader comes: by then it has
// shown the banner, and the terminal is in the run's mode.
struct FifoRun {
    TempDir Dir;
    FifoRun() {
        WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(3)));
        if (mkfifo((Dir / "out.txt").c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
    // Reads the FIFO until Child has ended, so that the run can go on and finish; nothing when
    // the child ended without opening it.
    std::string Drain(pid_t Child) const;
};

bool Running(pid_t Child) {
    siginfo_t Info{};
    return waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           Info.si_pid == 0;
}

std::string FifoRun::Drain(pid_t Child) const {
    const int Reader = open((Dir / "out.txt").c_str(), O_RDONLY | O_NONBLOCK);
    std::string Bytes;
    char Block[4096];
    for (const auto Bound = std::chrono::steady_clock::now() + std::chrono::seconds(HangSeconds);
         std::chrono::steady_clock::now() < Bound;) {
        const bool Ended = !Running(Child);
        for (ssize_t Count; (Count = read(Reader, Block, sizeof Block)) > 0;)
            Bytes.append(Block, static_cast<std::size_t>(Count));
        if (Ended)
            break;
        std::this_thread::sleep_for(10ms);
    }
    close(Reader);
    return Bytes;
}

int WaitForEnd(pid_t Child) {
    int WaitStatus = 0;
    waitpid(Child, &WaitStatus, 0);
    return StatusOf(WaitStatus);
}

// As under nohup, `trap '' INT` or in a script's background job.
TEST(EndingSignal, OneIgnoredAtStartStaysIgnored) {
    for (const int Signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        FifoRun Run;
        const int Log = open((Run.Dir / "console.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        const pid_t Child = fork();
        if (Child == 0)
            StartChild({ZankCommand({"tags.txt", "out.txt"}), Run.Dir.Path, "/dev/null",
                        [&] { signal(Signal, SIG_IGN); }},
                       Log);
        close(Log);
        std::this_thread::sleep_for(300ms);
        kill(Child, Signal);
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(Running(Child)) << strsignal(Signal);
        EXPECT_EQ(Run.Drain(Child), Records(NumberedLines(3))) << strsignal(Signal);
        EXPECT_EQ(WaitForEnd(Child), 0) << strsignal(Signal);
    }
}

// A console writing to a redirected file holds what it owes in its block; a termination that
// comes meanwhile sends it before the process ends, and nothing after it.
TEST(EndingSignal, TheOwedOutputReachesARedirectedFile) {
    TempDir Dir;
    const std::string Log = Dir / "console.txt";
    const pid_t Child = fork();
    if (Child == 0) {
        const int File = open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (File < 0 || dup2(File, 1) < 0)
            _exit(127);
        StartConsole();
        PrintText("owed by the console");
        kill(getpid(), SIGTERM);
        PrintText(", and never written");
        _exit(0);
    }
    EXPECT_EQ(WaitForEnd(Child), 128 + SIGTERM);
    EXPECT_EQ(ReadFile(Log), "owed by the console");
}

// In the run's mode (echo off) while the opening waits, and in the usage wait's (keys one at a
// time): every signal that ends the program leaves the terminal as it found it.
TEST(EndingSignal, EverySignalThatEndsTheProgramRestoresTheTerminalMode) {
    const int Signals[] = {SIGUSR1, SIGALRM, SIGABRT, SIGTERM, SIGPROF, SIGRTMIN + 1};
    for (const int Signal : Signals) {
        for (const bool UsageWait : {false, true}) {
            const std::string Name = std::string(strsignal(Signal)) +
                                     (UsageWait ? " in the usage wait" : " during a run");
            SCOPED_TRACE(Name);
            FifoRun Run;
            PtySession Session(UsageWait ? std::vector<std::string>{"-?"}
                                         : std::vector<std::string>{"tags.txt", "out.txt"},
                               Run.Dir.Path);
            ASSERT_TRUE(Session.WaitUntil([&] {
                const termios Mode = Session.Mode();
                return (Mode.c_lflag & ECHO) == 0 && (!UsageWait || (Mode.c_lflag & ICANON) == 0);
            })) << Name;
            std::this_thread::sleep_for(200ms);
            kill(Session.Child, Signal);
            FinishRun(Session, {.Status = 128 + Signal, .TimeoutMs = 5000});
        }
    }
}

int BytesWaiting(int Fd) {
    int Count = 0;
    return ioctl(Fd, FIONREAD, &Count) == 0 ? Count : -1;
}

// The output is a FIFO that is never read: the run stalls in the group pass with the status
// row half written. The shell's word about the signal then goes to a row of its own.
TEST(EndingSignal, TerminationLeavesTheCursorOnAFreshRow) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(5000)));
    ASSERT_EQ(mkfifo((Dir / "out.txt").c_str(), 0600), 0);
    const int Reader = open((Dir / "out.txt").c_str(), O_RDONLY | O_NONBLOCK);
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path);
    int Before = -1;
    ASSERT_TRUE(Session.WaitUntil(
        [&] {
            std::this_thread::sleep_for(200ms);
            const int Now = BytesWaiting(Reader);
            const bool Stalled = Now > 0 && Now == Before;
            Before = Now;
            return Stalled;
        },
        20000));
    kill(Session.Child, SIGTERM);
    const ScreenImage Screen =
        FinishRun(Session, {.Status = 128 + SIGTERM, .TimeoutMs = 5000}).Screen;
    close(Reader);
    EXPECT_EQ(Screen.Column, 1);
    ASSERT_GT(Screen.Row, 1);
    EXPECT_EQ(Screen.RowText(Screen.Row), "");
    EXPECT_EQ(Screen.RowText(Screen.Row - 1).rfind("Now processing:", 0), 0u)
        << Screen.RowText(Screen.Row - 1);
}

} // namespace
} // namespace zank::testing
