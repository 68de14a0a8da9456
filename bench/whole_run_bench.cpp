// Whole runs of zank on generated tag files of 1,000, 5,000 and 25,000 lines, and of 25,000
// lines shaped like real taglines: in stream mode
// (standard output to a file) and in screen mode (on a pseudo-terminal whose reader drains
// the output as a terminal does), beside LC_ALL=C sort -f -u of the same file and cat of it
// to /dev/null. For each command: the median wall and CPU time of several runs, the peak
// resident memory, the read and write system calls (counted by strace -c -f when strace is
// installed) and, in screen mode, the bytes sent to the terminal. Then the time of each phase
// (first pass, key sort, group pass) of the same run made in this process, with the console
// in stream mode writing to memory.
//
//   build/bench/whole_run_bench [path to zank] [runs] [sizes...]
//
// A size is a number of lines, or real:N for N lines shaped like real taglines (most of 30 to
// 80 bytes); without sizes: 1000, 5000, 25000 and real:25000.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "index/index_pass.hpp"
#include "services/files.hpp"
#include "sort/group_pass.hpp"
#include "sort/key_sort.hpp"
#include "support/process.hpp"
#include "support/virtual_console.hpp"
#include "tables/run_tables.hpp"
#include "tag_generator.hpp"

namespace {

namespace fs = std::filesystem;
using zank::testing::Launch;
using zank::testing::ReadFile;
using zank::testing::StartChild;
using zank::testing::StatusOf;
using zank::testing::TempDir;
using zank::testing::WriteFile;

// Where a command's standard streams go.
enum class Plumbing { ToFile, ToNull, OnTerminal };

struct Command {
    std::string Label;
    std::vector<std::string> Words;
    Plumbing Streams = Plumbing::ToFile;
    std::string OutputPath; // for ToFile
};

struct OneRun {
    double WallSeconds = 0;
    double CpuSeconds = 0;
    long PeakKilobytes = 0; // VmHWM at the exit when traced, else the rusage figure
    long TerminalBytes = 0;
    int Status = -1;
};

double Seconds(const timeval& Time) {
    return static_cast<double>(Time.tv_sec) + static_cast<double>(Time.tv_usec) / 1e6;
}

// The child's side: its streams (standard output and error together), its directory, then
// the command. On the terminal, the terminal is all three.
[[noreturn]] void BecomeCommand(const Command& Run, const std::string& Directory, bool Traced) {
    Launch Child{Run.Words, Directory};
    Child.InChild = [&] {
        setenv("LC_ALL", "C", 1);
        if (Run.Streams == Plumbing::OnTerminal)
            setenv("TERM", "xterm", 1);
        if (Traced)
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    };
    if (Run.Streams == Plumbing::OnTerminal) {
        Child.InputPath = "";
        StartChild(Child, 1);
    }
    const int Out = Run.Streams == Plumbing::ToNull
                        ? open("/dev/null", O_WRONLY)
                        : open(Run.OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (Out < 0)
        _exit(127);
    StartChild(Child, Out);
}

// VmHWM of a process, read while it stands at its exit: the peak of its own memory only.
// (The rusage figure of a forked child also counts the parent's pages at the fork.)
long PeakOf(pid_t Child) {
    std::ifstream Status("/proc/" + std::to_string(Child) + "/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmHWM:", 0) == 0)
            return std::atol(Line.c_str() + 6);
    return 0;
}

// A child being waited for; a traced child stops at its exec, at its exit and at signals.
struct ChildState {
    pid_t Child = -1;
    bool Traced = false;
    bool ExecSeen = false;
    bool Ended = false;
    int Status = -1;
    long PeakKilobytes = 0;
    rusage Usage{};
};

// Takes one change of the child's state; false when there is none yet (with WNOHANG).
bool TakeChange(ChildState& State, int Flags) {
    int WaitStatus = 0;
    const pid_t Got = wait4(State.Child, &WaitStatus, Flags, &State.Usage);
    if (Got == 0)
        return false;
    if (Got < 0 || !WIFSTOPPED(WaitStatus)) {
        State.Ended = true;
        State.Status = Got < 0 ? -1 : StatusOf(WaitStatus);
        return false;
    }
    long Passed = 0;
    if (WaitStatus >> 8 == (SIGTRAP | PTRACE_EVENT_EXIT << 8)) {
        State.PeakKilobytes = PeakOf(State.Child);
    } else if (WSTOPSIG(WaitStatus) == SIGTRAP && !State.ExecSeen) {
        State.ExecSeen = true;
        ptrace(PTRACE_SETOPTIONS, State.Child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    } else {
        Passed = WSTOPSIG(WaitStatus);
    }
    ptrace(PTRACE_CONT, State.Child, nullptr, reinterpret_cast<void*>(Passed));
    return true;
}

// Reads a terminal's output as a terminal does: whatever is there, as soon as it is there, and
// answers the questions where the cursor stands (on the last row of 25) and what it is. The
// child holds the only other end, so its end ends the reading.
long DrainTerminal(int Master, ChildState& State) {
    long Total = 0;
    char Bytes[4096];
    for (;;) {
        pollfd Readable{Master, POLLIN, 0};
        const bool Tending = State.Traced && !State.Ended;
        if (poll(&Readable, 1, Tending ? 5 : -1) > 0) {
            const ssize_t Got = read(Master, Bytes, sizeof Bytes);
            const bool Asked =
                Got > 0 && std::string_view(Bytes, Got).find("\x1b[6n") != std::string_view::npos;
            const std::string_view Answers = "\x1b[25;1R\x1b[?62;22c";
            if (Asked && write(Master, Answers.data(), Answers.size()) !=
                             static_cast<ssize_t>(Answers.size()))
                return Total;
            if (Got > 0)
                Total += Got;
            else if (Got == 0 || errno != EINTR)
                return Total;
        }
        while (Tending && TakeChange(State, WNOHANG))
            ;
    }
}

OneRun RunOnce(const Command& Run, const std::string& Directory, bool Traced) {
    OneRun Result;
    const auto Started = std::chrono::steady_clock::now();
    int Master = -1;
    ChildState State;
    State.Traced = Traced;
    if (Run.Streams == Plumbing::OnTerminal) {
        winsize Size{};
        Size.ws_row = 25;
        Size.ws_col = 80;
        State.Child = forkpty(&Master, nullptr, nullptr, &Size);
    } else {
        State.Child = fork();
    }
    if (State.Child == 0)
        BecomeCommand(Run, Directory, Traced);
    if (State.Child < 0)
        return Result;
    if (Master >= 0) {
        Result.TerminalBytes = DrainTerminal(Master, State);
        close(Master);
    }
    while (!State.Ended)
        TakeChange(State, 0);
    Result.WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Result.CpuSeconds = Seconds(State.Usage.ru_utime) + Seconds(State.Usage.ru_stime);
    // A run that is not traced, or that the system does not let be traced, has no VmHWM: the
    // rusage figure stands in, and it counts the bench's pages that the child had at the fork.
    Result.PeakKilobytes = State.PeakKilobytes > 0 ? State.PeakKilobytes : State.Usage.ru_maxrss;
    Result.Status = State.Status;
    return Result;
}

struct CallCounts {
    long Reads = -1; // read and pread64
    long Writes = -1;
};

bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// The calls of the command and its children, from strace's summary.
CallCounts CountCalls(const Command& Run, const std::string& Directory) {
    const std::string Summary = Directory + "/strace.txt";
    Command Traced = Run;
    Traced.Words.insert(Traced.Words.begin(), {"strace", "-f", "-c", "-o", Summary, "--"});
    RunOnce(Traced, Directory, false);
    std::ifstream In(Summary);
    std::string Line;
    CallCounts Counts{0, 0};
    while (std::getline(In, Line)) {
        std::istringstream Fields(Line);
        std::vector<std::string> Words;
        for (std::string Word; Fields >> Word;)
            Words.push_back(Word);
        if (Words.size() < 5)
            continue;
        const std::string& Name = Words.back();
        const long Calls = std::atol(Words[3].c_str());
        if (Name == "read" || Name == "pread64" || Name == "readv" || Name == "preadv")
            Counts.Reads += Calls;
        else if (Name == "write" || Name == "pwrite64" || Name == "writev" || Name == "pwritev")
            Counts.Writes += Calls;
    }
    fs::remove(Summary);
    return Counts;
}

struct Summary {
    std::string Label;
    double Wall = 0;
    double Cpu = 0;
    long PeakKilobytes = 0;
    long TerminalBytes = 0;
    CallCounts Calls;
    int Status = 0;
};

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The commands take turns, one run each a round, so that a change in the machine's load
// falls on all of them alike; the medians of Runs rounds, after one that warms the caches.
std::vector<Summary> MeasureInTurns(const std::vector<Command>& Commands,
                                    const std::string& Directory, int Runs, bool Strace) {
    std::vector<Summary> Rows(Commands.size());
    std::vector<std::vector<double>> Walls(Commands.size()), Cpus(Commands.size());
    for (int Round = -1; Round < Runs; ++Round)
        for (std::size_t Each = 0; Each < Commands.size(); ++Each) {
            const OneRun Once = RunOnce(Commands[Each], Directory, false);
            Rows[Each].Status = std::max(Rows[Each].Status, Once.Status);
            if (Round < 0)
                continue;
            Walls[Each].push_back(Once.WallSeconds);
            Cpus[Each].push_back(Once.CpuSeconds);
            Rows[Each].TerminalBytes = std::max(Rows[Each].TerminalBytes, Once.TerminalBytes);
        }
    for (std::size_t Each = 0; Each < Commands.size(); ++Each) {
        Summary& Row = Rows[Each];
        Row.Label = Commands[Each].Label;
        Row.Wall = Median(Walls[Each]);
        Row.Cpu = Median(Cpus[Each]);
        const OneRun Traced = RunOnce(Commands[Each], Directory, true);
        Row.PeakKilobytes = Traced.PeakKilobytes;
        Row.Status = std::max(Row.Status, Traced.Status);
        if (Strace)
            Row.Calls = CountCalls(Commands[Each], Directory);
    }
    return Rows;
}

// What the generated file holds: lines, lengths, marks, high bytes, and its keys as the
// indexing pass forms them.
void DescribeFile(const std::string& File, int Lines) {
    std::map<std::string, int> Keys;
    std::size_t Start = 0;
    std::size_t Shortest = 1 << 30;
    std::size_t Longest = 0;
    int Marked = 0;
    int HighBytes = 0;
    while (Start < File.size()) {
        const std::size_t End = File.find("\r\n", Start);
        const std::string Line = File.substr(Start, End - Start);
        Start = End + 2;
        Shortest = std::min(Shortest, Line.size());
        Longest = std::max(Longest, Line.size());
        const bool IsMarked = Line.rfind("... ", 0) == 0;
        Marked += IsMarked;
        HighBytes += std::count_if(Line.begin(), Line.end(), [](char Byte) {
            return static_cast<unsigned char>(Byte) > 127;
        });
        ++Keys[zank::FromFixed(zank::SortKeyOf(Line))];
    }
    int Largest = 0;
    for (const auto& Each : Keys)
        Largest = std::max(Largest, Each.second);
    std::printf("%d lines, %zu bytes, lines of %zu to %zu bytes, %d with \"... \", %d bytes "
                "128-255; %zu keys, the largest run %d lines\n",
                Lines, File.size(), Shortest, Longest, Marked, HighBytes, Keys.size(), Largest);
}

std::string CountText(long Count) {
    return Count < 0 ? "-" : std::to_string(Count);
}

void PrintTable(const std::vector<Summary>& Rows, double SortWall) {
    std::printf("  %-22s %8s %8s %7s %8s %7s %7s %9s\n", "command", "wall ms", "cpu ms", "/sort",
                "peak KB", "reads", "writes", "tty bytes");
    for (const Summary& Row : Rows)
        std::printf("  %-22s %8.1f %8.1f %7.2f %8ld %7s %7s %9s\n", Row.Label.c_str(),
                    Row.Wall * 1e3, Row.Cpu * 1e3, Row.Wall / SortWall, Row.PeakKilobytes,
                    CountText(Row.Calls.Reads).c_str(), CountText(Row.Calls.Writes).c_str(),
                    Row.TerminalBytes > 0 ? std::to_string(Row.TerminalBytes).c_str() : "-");
}

// The phases of one run, in seconds.
struct PhaseTimes {
    double FirstPass = 0;
    double KeySort = 0;
    double GroupPass = 0;
};

PhaseTimes RunPhasesOnce(const std::string& Directory) {
    using Clock = std::chrono::steady_clock;
    zank::testing::StartVirtualConsole(zank::OutputMode::Stream, zank::InputMode::Stream);
    zank::RunTables Tables;
    zank::CreateTables(Tables);
    zank::KeySortRows KeySort;
    zank::CreateKeySortRows(KeySort);
    zank::RandomNumbers Pivots;
    zank::OpenFile(Directory + "/tags.txt", zank::TagChannel, zank::FileMode::LineInput);
    zank::OpenFile(Directory + "/phases.out", zank::OutputChannel, zank::FileMode::LineOutput);
    const auto Start = Clock::now();
    zank::IndexTagFile(Tables, "TAGS.TXT");
    zank::CloseFiles({zank::TagChannel});
    const auto Indexed = Clock::now();
    zank::SortKeys(Tables, KeySort);
    const auto Sorted = Clock::now();
    zank::ProcessGroups(Tables, Pivots);
    zank::CloseFiles({});
    const auto Written = Clock::now();
    zank::testing::TakeStreamOutput();
    return {std::chrono::duration<double>(Indexed - Start).count(),
            std::chrono::duration<double>(Sorted - Indexed).count(),
            std::chrono::duration<double>(Written - Sorted).count()};
}

// The median of each phase over Runs runs, after one that warms the caches.
void MeasurePhases(const std::string& Directory, int Runs) {
    RunPhasesOnce(Directory);
    std::vector<double> FirstPass, KeySort, GroupPass;
    for (int Each = 0; Each < Runs; ++Each) {
        const PhaseTimes Once = RunPhasesOnce(Directory);
        FirstPass.push_back(Once.FirstPass);
        KeySort.push_back(Once.KeySort);
        GroupPass.push_back(Once.GroupPass);
    }
    const double Total = Median(FirstPass) + Median(KeySort) + Median(GroupPass);
    std::printf("  phases in this process (console in memory), median ms: first pass %.1f, key "
                "sort %.1f, group pass %.1f; together %.1f\n",
                Median(FirstPass) * 1e3, Median(KeySort) * 1e3, Median(GroupPass) * 1e3,
                Total * 1e3);
    fs::remove(Directory + "/phases.out");
}

// A file to measure: its lines, and whether they are shaped like real taglines or made to
// reach every corner (long lines, many marks, one key of more than a group's lines).
struct FileShape {
    int Lines = 0;
    bool Realistic = false;
};

// "25000" or "real:25000".
FileShape ShapeOf(const std::string& Word) {
    const std::string Real = "real:";
    if (Word.rfind(Real, 0) == 0)
        return {std::atoi(Word.c_str() + Real.size()), true};
    return {std::atoi(Word.c_str()), false};
}

bool MeasureSize(const std::string& Zank, const std::string& Root, FileShape Shape, int Runs,
                 bool Strace) {
    const int Lines = Shape.Lines;
    const std::string Directory =
        Root + "/" + (Shape.Realistic ? "real-" : "") + std::to_string(Lines);
    fs::create_directories(Directory);
    {
        const std::string File = Shape.Realistic ? zank::bench::MakeRealisticTagFile(Lines)
                                                 : zank::bench::MakeTagFile(Lines);
        WriteFile(Directory + "/tags.txt", File);
        std::printf("\n== %d %slines: ", Lines, Shape.Realistic ? "realistic " : "");
        DescribeFile(File, Lines);
    }
    const std::string Console = Directory + "/console.txt";
    const std::string Sorted = Directory + "/sorted.txt";
    const std::vector<Command> Commands = {
        {"zank (stream)", {Zank, "tags.txt"}, Plumbing::ToFile, Console},
        {"zank (screen)", {Zank, "tags.txt"}, Plumbing::OnTerminal, ""},
        {"LC_ALL=C sort -f -u", {"sort", "-f", "-u", "tags.txt"}, Plumbing::ToFile, Sorted},
        {"cat > /dev/null", {"cat", "tags.txt"}, Plumbing::ToNull, ""},
    };
    const std::vector<Summary> Rows = MeasureInTurns(Commands, Directory, Runs, Strace);
    PrintTable(Rows, Rows[2].Wall);
    const std::string Written = ReadFile(Directory + "/tags.tx1");
    const std::string SortedBytes = ReadFile(Sorted);
    std::printf("  screen / stream wall: %.2f; zank wrote %zu records, sort %zu lines; %d runs "
                "each\n",
                Rows[1].Wall / Rows[0].Wall, Written.size() / 82,
                static_cast<std::size_t>(std::count(SortedBytes.begin(), SortedBytes.end(), '\n')),
                Runs);
    MeasurePhases(Directory, Runs);
    bool Succeeded = true;
    for (const Summary& Row : Rows)
        if (Row.Status != 0) {
            std::printf("  %s ended with status %d\n", Row.Label.c_str(), Row.Status);
            Succeeded = false;
        }
    return Succeeded;
}

} // namespace

int main(int argc, char** argv) {
    const std::string Zank =
        argc > 1 ? fs::absolute(argv[1]).string()
                 : (fs::absolute(argv[0]).parent_path().parent_path() / "zank").string();
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<FileShape> Sizes;
    for (int At = 3; At < argc; ++At)
        Sizes.push_back(ShapeOf(argv[At]));
    if (Sizes.empty())
        Sizes = {{1000}, {5000}, {25000}, {25000, true}};
    const bool Strace = HaveStrace();
    const TempDir Root;
    std::printf("zank: %s%s\n", Zank.c_str(),
                Strace ? "" : " (strace is not installed: no call counts)");
    bool Succeeded = true;
    for (const FileShape& Shape : Sizes)
        Succeeded = MeasureSize(Zank, Root.Path, Shape, Runs, Strace) && Succeeded;
    return Succeeded ? 0 : 1;
}
