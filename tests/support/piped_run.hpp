#pragma once

#include <string>
#include <sys/types.h>

#include "support/process.hpp"

namespace zank::testing {

// A child whose standard output and error are a pipe that the test reads only when it chooses:
// until then the child waits on its writes once the pipe is full. A run still going at the end
// is killed with its process group.
struct PipedRun {
    pid_t Child = -1;
    int Reader = -1;
    std::string Console; // what has been read so far

    // PipeSize, when not 0, is the pipe's capacity in bytes.
    explicit PipedRun(const Launch& Started, int PipeSize = 0);
    ~PipedRun();
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;

    // Reads until the console shows Text; false when it ends first or is silent for
    // HangSeconds.
    bool ReadUntil(const std::string& Text);
    // Reads the console to its end and waits for the child.
    Outcome Finish();
    // Whether the child ends within Milliseconds, the console left unread; its exit status then
    // in Status.
    bool EndsWithin(int Milliseconds, int& Status);

  private:
    bool ReadSome();
    int Ended(int WaitStatus);
};

} // namespace zank::testing
