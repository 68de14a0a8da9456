// The real binary writing to a reader that never reads, a pipe or a terminal, and a signal
// that ends it meanwhile: the run ends by that signal within two seconds, whatever its writes
// do, and leaves the terminal in the mode it found.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/process.hpp"
#include "support/pty.hpp"

namespace zank::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto HangBound = 30s;
// An ending signal ends the run within about a second; this leaves room for a loaded machine.
constexpr auto EndBound = 2s;

// Lines that begin with tabs: a snippet of them shown at a column of the status row runs past
// the row's end, so in a terminal nearly every snippet scrolls the window, and the terminal
// gets far more than it buffers; in a pipe the fields alone fill it.
std::string TagFileOfScrollingSnippets() {
    std::vector<std::string> Lines;
    for (int Number = 0; Number < 20000; ++Number)
        Lines.push_back(std::string(8, '\t') + std::to_string(Number * 7919 % 20000) +
                        " of a file that is never read");
    return CrLfLines(Lines);
}

int BytesWaiting(int Fd) {
    int Count = 0;
    return ioctl(Fd, FIONREAD, &Count) == 0 ? Count : -1;
}

bool Running(pid_t Child) {
    siginfo_t Info{};
    return waitid(P_PID, static_cast<id_t>(Child), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           Info.si_pid == 0;
}

// Until the reader's side holds bytes that stop growing while the child runs on: the child is
// stalled on a write.
bool AwaitStall(int ReaderSide, pid_t Child) {
    int Before = -1;
    for (auto Deadline = Clock::now() + HangBound; Clock::now() < Deadline && Running(Child);) {
        std::this_thread::sleep_for(200ms);
        const int Now = BytesWaiting(ReaderSide);
        if (Now > 0 && Now == Before)
            return Running(Child);
        Before = Now;
    }
    return false;
}

// Sends Signal and gives the child's wait status once it has ended; a child that outlives the
// end's bound is killed.
int EndBy(pid_t Child, int Signal) {
    int WaitStatus = 0;
    kill(Child, Signal);
    for (auto Deadline = Clock::now() + EndBound; Clock::now() < Deadline;) {
        if (waitpid(Child, &WaitStatus, WNOHANG) == Child)
            return WaitStatus;
        std::this_thread::sleep_for(10ms);
    }
    kill(Child, SIGKILL);
    waitpid(Child, &WaitStatus, 0);
    ADD_FAILURE() << "the run did not end by its signal within two seconds";
    return WaitStatus;
}

void ExpectEndBy(int WaitStatus, int Signal) {
    ASSERT_TRUE(WIFSIGNALED(WaitStatus)) << "exit status " << WEXITSTATUS(WaitStatus);
    EXPECT_EQ(WTERMSIG(WaitStatus), Signal);
}

class StalledReader : public ::testing::TestWithParam<int> {
  protected:
    TempDir Dir;
    void SetUp() override { WriteFile(Dir / "tags.txt", TagFileOfScrollingSnippets()); }
};

TEST_P(StalledReader, APipeThatIsNeverRead) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    const pid_t Child = fork();
    if (Child == 0) {
        const int Nothing = open("/dev/null", O_RDWR);
        dup2(Nothing, 0);
        dup2(Pipe[1], 1);
        dup2(Nothing, 2);
        close(Pipe[0]);
        if (chdir(Dir.Path.c_str()) != 0)
            _exit(127);
        ExecZank({"tags.txt", "out.txt"});
    }
    close(Pipe[1]);
    EXPECT_TRUE(AwaitStall(Pipe[0], Child)) << "the run ended or the pipe never filled";
    ExpectEndBy(EndBy(Child, GetParam()), GetParam());
    close(Pipe[0]);
}

TEST_P(StalledReader, ATerminalThatIsNeverRead) {
    PtySession Session({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_TRUE(AwaitStall(Session.Master, Session.Child))
        << "the run ended or the terminal never filled";
    const int WaitStatus = EndBy(Session.Child, GetParam());
    Session.Child = -1;
    ExpectEndBy(WaitStatus, GetParam());
    EXPECT_TRUE(SameMode(Session.Mode(), Session.Before));
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledReader, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& Signal) {
                             return std::string(Signal.param == SIGTERM ? "Termination"
                                                                        : "Interrupt");
                         });

} // namespace
} // namespace zank::testing
