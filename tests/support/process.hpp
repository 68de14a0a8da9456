#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zank::testing {

// A fresh directory under the system's temporary directory (or under Parent), removed with
// everything in it.
struct TempDir {
    std::string Path;
    TempDir();
    explicit TempDir(const std::string& Parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& Name) const { return Path + "/" + Name; }
};

// The project's own folder, where the sample tag file is.
std::string SourceDirectory();

// How often Part stands in Within, overlapping or not.
int Occurrences(const std::string& Within, const std::string& Part);

// A fresh directory that is the current one while it lives; the one before is current again
// after.
struct CurrentTempDir : TempDir {
    CurrentTempDir();
    ~CurrentTempDir();
    std::string Previous;
};

void WriteFile(const std::string& Path, std::string_view Bytes);
std::string ReadFile(const std::string& Path);
bool FileExists(const std::string& Path);
// The names in Directory, sorted.
std::vector<std::string> EntriesOf(const std::string& Directory);

// A tag file's lines, or the rows that a redirected console shows, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& Lines);
// As many taglines as Count, all of one key and each its own: "Tagline number 1 of a tag file", ...
std::vector<std::string> NumberedLines(int Count);

// One output record: the line's first 80 bytes, blank-filled, and CR LF.
std::string Record(const std::string& Line);
std::string Records(const std::vector<std::string>& Lines);
// The 82-byte records of an output file, whatever their order.
std::multiset<std::string> RecordsIn(const std::string& Written);

struct Outcome {
    int Status = -1;    // exit status, or 128 + signal
    std::string Output; // everything written to standard output and standard error
};

// The exit status that waitpid's WaitStatus stands for: the status, or 128 + the signal.
int StatusOf(int WaitStatus);

// build/zank with Arguments, as a command.
std::vector<std::string> ZankCommand(const std::vector<std::string>& Arguments);

// In a forked child: becomes build/zank with Arguments (exit status 127 when it cannot).
[[noreturn]] void ExecZank(const std::vector<std::string>& Arguments);

// How a child starts: its command (the program, found on the PATH, and its arguments), its
// directory, its standard input (empty: the one it has), and a last step in the child before
// the program.
struct Launch {
    std::vector<std::string> Command;
    std::string Directory;
    std::string InputPath = "/dev/null";
    std::function<void()> InChild = [] {};
};

// In a forked child: a process group of its own, standard output and error to Output,
// standard input from Child.InputPath, Child.Directory; then Child.InChild, then the command
// (exit status 127 when it cannot start).
[[noreturn]] void StartChild(const Launch& Child, int Output);

// Far longer than any run of the tests; a child that writes nothing for so long is taken to
// hang.
constexpr int HangSeconds = 60;

// Runs Child with its standard output and error collected, and waits for it. A child taken
// to hang is killed with its process group, and the call throws.
Outcome RunChild(const Launch& Child);

// Whether strace is there and allowed to trace (a container may forbid it).
bool CanTrace();

// Child's command under strace, with the system calls failing as Fault (strace's inject=
// value) when they name the file OnlyOn, or all of them when OnlyOn is empty. The sanitizers'
// leak check, which cannot run under a tracer, is turned off.
void InjectFault(Launch& Child, const std::string& Fault, const std::string& OnlyOn = "");

// Runs build/zank with Arguments in Directory, standard input from InputPath, as RunChild.
Outcome RunZank(const std::vector<std::string>& Arguments, const std::string& Directory,
                const std::string& InputPath = "/dev/null");

} // namespace zank::testing
