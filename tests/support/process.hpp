#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zank::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
struct TempDir {
    std::string Path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
};

void WriteFile(const std::string& Path, std::string_view Bytes);
std::string ReadFile(const std::string& Path);
bool FileExists(const std::string& Path);
// The names in Directory, sorted.
std::vector<std::string> EntriesOf(const std::string& Directory);

// A tag file's lines, or the rows that a redirected console shows, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& Lines);

struct Outcome {
    int Status = -1;    // exit status, or 128 + signal
    std::string Output; // everything written to standard output and standard error
};

// The exit status that waitpid's WaitStatus stands for: the status, or 128 + the signal.
int StatusOf(int WaitStatus);

// In a forked child: becomes build/zank with Arguments (exit status 127 when it cannot).
[[noreturn]] void ExecZank(const std::vector<std::string>& Arguments);

// Runs build/zank with Arguments in Directory, standard input from InputPath (default
// /dev/null) and standard output to a file, and waits for it.
Outcome RunZank(const std::vector<std::string>& Arguments, const std::string& Directory,
                const std::string& InputPath = "/dev/null");

} // namespace zank::testing
