/*
 * Runs a child whose output goes into a pipe that is drained only on request. The constructor
 * forks and keeps the read end; ReadUntil and Finish both pull through ReadSome into Console,
 * while EndsWithin polls for the exit without reading. Once the child is reaped, Ended sets Child
 * to -1, which tells the destructor that there is nothing left to kill.
 */
#include "support/piped_run.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zank::testing {

PipedRun::PipedRun(const Launch& Started, int PipeSize) {
    int Ends[2];
    if (pipe2(Ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (PipeSize > 0)
        fcntl(Ends[0], F_SETPIPE_SZ, PipeSize);
    Child = fork();
    if (Child == 0)
        StartChild(Started, Ends[1]);
    // The parent's copy of the write end must go, or the read end would never report end of file.
    close(Ends[1]);
    Reader = Ends[0];
}

PipedRun::~PipedRun() {
    if (Child > 0) {
        kill(-Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(Reader);
}

bool PipedRun::ReadUntil(const std::string& Text) {
    while (Console.find(Text) == std::string::npos)
        if (!ReadSome())
            return false;
    return true;
}

Outcome PipedRun::Finish() {
    while (ReadSome()) {
    }
    int WaitStatus = 0;
    waitpid(Child, &WaitStatus, 0);
    return {Ended(WaitStatus), Console};
}

bool PipedRun::EndsWithin(int Milliseconds, int& Status) {
    for (int Waited = 0;; Waited += 10) {
        int WaitStatus = 0;
        if (waitpid(Child, &WaitStatus, WNOHANG) == Child) {
            Status = Ended(WaitStatus);
            return true;
        }
        if (Waited >= Milliseconds)
            return false;
        usleep(10 * 1000);
    }
}

bool PipedRun::ReadSome() {
    pollfd Waiting{Reader, POLLIN, 0};
    if (poll(&Waiting, 1, HangSeconds * 1000) <= 0)
        return false;
    char Block[65536];
    const ssize_t Got = read(Reader, Block, sizeof Block);
    if (Got <= 0)
        return false;
    Console.append(Block, static_cast<std::size_t>(Got));
    return true;
}

int PipedRun::Ended(int WaitStatus) {
    Child = -1;
    return StatusOf(WaitStatus);
}

} // namespace zank::testing
