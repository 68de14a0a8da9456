// Whole runs of zank on generated tag files of 1,000, 5,000 and 25,000 lines, and of 25,000
// lines shaped like real taglines: in stream mode (standard output to a file) and in screen
// mode (on a pseudo-terminal whose reader drains the output as a terminal does and answers
// its questions), beside LC_ALL=C sort -f -u of the same file, cat of it to /dev/null, and
// zank in stream mode with its console text to /dev/null, which tells what writing that text
// to a file costs. The commands take turns, one run each a round. For each command: the median
// wall time and its quartiles, the median CPU time, the median of each round's ratio to sort's
// time in the same round and its quartiles, the peak resident memory, the read and write
// system calls and the writes to the file that holds the result (counted by strace when it is
// installed) and, in screen mode, the bytes sent to the terminal. Then the time of each phase
// (first pass, key sort, group pass) of the same run made in this process, with the console in
// stream mode writing to memory, and the time that the key sort's display takes alone: as many
// keys shown at its column as its exchanges showed.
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
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "index/index_pass.hpp"
#include "services/files.hpp"
#include "sort/group_pass.hpp"
#include "sort/key_sort.hpp"
#include "sort/status_row.hpp"
#include "support/process.hpp"
#include "support/virtual_console.hpp"
#include "tables/run_tables.hpp"
#include "tag_generator.hpp"

namespace {

namespace fs = std::filesystem;
using zank::testing::Launch;
using zank::testing::Occurrences;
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
    std::string ResultName; // the file that holds the command's result, for its writes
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
    long OutputWrites = -1; // of those, to the file that holds the command's result
};

bool HaveStrace() {
    return std::system("strace -V >/dev/null 2>&1") == 0;
}

// One line of strace -y: "[pid] name(fd</path>, ...) = result". Gives the call's name and
// the path of its first argument.
std::pair<std::string, std::string> CallAndPath(const std::string& Line) {
    std::size_t Start = 0;
    while (Start < Line.size() &&
           (std::isdigit(static_cast<unsigned char>(Line[Start])) || Line[Start] == ' '))
        ++Start;
    const std::size_t Open = Line.find('(', Start);
    if (Open == std::string::npos)
        return {};
    const std::size_t PathStart = Line.find('<', Open);
    const std::size_t PathEnd = Line.find('>', PathStart);
    const std::size_t FirstComma = Line.find(',', Open);
    if (PathStart == std::string::npos || PathEnd == std::string::npos || PathStart > FirstComma)
        return {Line.substr(Start, Open - Start), ""};
    return {Line.substr(Start, Open - Start), Line.substr(PathStart + 1, PathEnd - PathStart - 1)};
}

// The calls of the command and its children, from strace's log of them; the writes to
// OutputName (a file name ending a path) apart.
CallCounts CountCalls(const Command& Run, const std::string& Directory,
                      const std::string& OutputName) {
    const std::string Log = Directory + "/strace.txt";
    Command Traced = Run;
    Traced.Words.insert(Traced.Words.begin(),
                        {"strace", "-f", "-qq", "-y", "-s", "0", "-e", "signal=none", "-e",
                         "trace=read,pread64,readv,preadv,write,pwrite64,writev,pwritev", "-o", Log,
                         "--"});
    RunOnce(Traced, Directory, false);
    std::ifstream In(Log);
    std::string Line;
    CallCounts Counts{0, 0, 0};
    const std::string Ending = "/" + OutputName;
    while (std::getline(In, Line)) {
        const auto [Name, Path] = CallAndPath(Line);
        if (Name.rfind("read", 0) == 0 || Name.rfind("pread", 0) == 0) {
            ++Counts.Reads;
        } else if (Name.rfind("write", 0) == 0 || Name.rfind("pwrite", 0) == 0) {
            ++Counts.Writes;
            if (Path.size() >= Ending.size() &&
                Path.compare(Path.size() - Ending.size(), Ending.size(), Ending) == 0)
                ++Counts.OutputWrites;
        }
    }
    fs::remove(Log);
    return Counts;
}

// A spread of measurements: the median and the quartiles around it.
struct Spread {
    double Median = 0;
    double Low = 0;  // the first quartile
    double High = 0; // the third
};

Spread SpreadOf(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    const std::size_t Last = Values.size() - 1;
    return {Values[Last / 2], Values[Last / 4], Values[Last - Last / 4]};
}

struct Summary {
    std::string Label;
    std::vector<double> Walls; // one a round
    Spread Wall;
    double Cpu = 0;
    long PeakKilobytes = 0;
    long TerminalBytes = 0;
    CallCounts Calls;
    int Status = 0;
};

// Each round's wall time of A over that of B in the same round.
Spread PairedRatio(const Summary& A, const Summary& B) {
    std::vector<double> Ratios;
    for (std::size_t Round = 0; Round < A.Walls.size(); ++Round)
        Ratios.push_back(A.Walls[Round] / B.Walls[Round]);
    return SpreadOf(Ratios);
}

// The commands take turns, one run each a round, so that a change in the machine's load
// falls on all of them alike; the medians of Runs rounds, after one that warms the caches.
std::vector<Summary> MeasureInTurns(const std::vector<Command>& Commands,
                                    const std::string& Directory, int Runs, bool Strace) {
    std::vector<Summary> Rows(Commands.size());
    std::vector<std::vector<double>> Cpus(Commands.size());
    for (int Round = -1; Round < Runs; ++Round)
        for (std::size_t Each = 0; Each < Commands.size(); ++Each) {
            const OneRun Once = RunOnce(Commands[Each], Directory, false);
            Rows[Each].Status = std::max(Rows[Each].Status, Once.Status);
            if (Round < 0)
                continue;
            Rows[Each].Walls.push_back(Once.WallSeconds);
            Cpus[Each].push_back(Once.CpuSeconds);
            Rows[Each].TerminalBytes = std::max(Rows[Each].TerminalBytes, Once.TerminalBytes);
        }
    for (std::size_t Each = 0; Each < Commands.size(); ++Each) {
        Summary& Row = Rows[Each];
        Row.Label = Commands[Each].Label;
        Row.Wall = SpreadOf(Row.Walls);
        Row.Cpu = SpreadOf(Cpus[Each]).Median;
        const OneRun Traced = RunOnce(Commands[Each], Directory, true);
        Row.PeakKilobytes = Traced.PeakKilobytes;
        Row.Status = std::max(Row.Status, Traced.Status);
        if (Strace)
            Row.Calls = CountCalls(Commands[Each], Directory, Commands[Each].ResultName);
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

std::string RangeText(double Low, double High, const char* Format) {
    char Text[64];
    std::snprintf(Text, sizeof Text, Format, Low, High);
    return Text;
}

// Wall times with their quartiles; the ratio to sort is the median of the rounds' own ratios.
void PrintTable(const std::vector<Summary>& Rows, const Summary& Sort) {
    std::printf("  %-20s %7s %11s %7s %6s %11s %7s %6s %6s %6s %6s\n", "command", "wall ms",
                "quartiles", "cpu ms", "/sort", "quartiles", "peak KB", "reads", "writes", "output",
                "tty");
    for (const Summary& Row : Rows) {
        const Spread Ratio = PairedRatio(Row, Sort);
        std::printf("  %-20s %7.1f %11s %7.1f %6.2f %11s %7ld %6s %6s %6s %6s\n", Row.Label.c_str(),
                    Row.Wall.Median * 1e3,
                    RangeText(Row.Wall.Low * 1e3, Row.Wall.High * 1e3, "%.1f-%.1f").c_str(),
                    Row.Cpu * 1e3, Ratio.Median,
                    RangeText(Ratio.Low, Ratio.High, "%.2f-%.2f").c_str(), Row.PeakKilobytes,
                    CountText(Row.Calls.Reads).c_str(), CountText(Row.Calls.Writes).c_str(),
                    CountText(Row.Calls.OutputWrites).c_str(),
                    Row.TerminalBytes > 0 ? std::to_string(Row.TerminalBytes).c_str() : "-");
    }
}

// The phases of one run, in seconds, and the keys that the key sort showed.
struct PhaseTimes {
    double FirstPass = 0;
    double KeySort = 0;
    double GroupPass = 0;
    long KeysShown = 0;
};

double SecondsFrom(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The keys in the key sort's console text: five bytes each, the stream's rows ended by CR LF.
long KeysIn(const std::string& Shown) {
    const long LineEnds = Occurrences(Shown, "\r\n");
    return (static_cast<long>(Shown.size()) - 2 * LineEnds) / 5;
}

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
    PhaseTimes Times;
    auto Start = Clock::now();
    zank::IndexTagFile(Tables, "TAGS.TXT");
    zank::CloseFiles({zank::TagChannel});
    Times.FirstPass = SecondsFrom(Start);
    zank::testing::TakeStreamOutput();
    Start = Clock::now();
    zank::SortKeys(Tables, KeySort);
    Times.KeySort = SecondsFrom(Start);
    Times.KeysShown = KeysIn(zank::testing::TakeStreamOutput());
    Start = Clock::now();
    zank::ProcessGroups(Tables, Pivots);
    zank::CloseFiles({});
    Times.GroupPass = SecondsFrom(Start);
    zank::testing::TakeStreamOutput();
    return Times;
}

// What the key sort's display takes alone: Keys keys shown at its column, one after another,
// as its exchanges show them.
double TimeKeysShown(long Keys) {
    zank::testing::StartVirtualConsole(zank::OutputMode::Stream, zank::InputMode::Stream);
    zank::BeginStatusRow();
    const auto Start = std::chrono::steady_clock::now();
    for (long Each = 0; Each < Keys; ++Each)
        zank::ShowField(zank::KeyColumn, "KEYS ");
    const double Seconds = SecondsFrom(Start);
    zank::testing::TakeStreamOutput();
    return Seconds;
}

void PrintPhase(const char* Name, const std::vector<double>& Times) {
    const Spread Each = SpreadOf(Times);
    std::printf("  %-12s %7.2f %11s\n", Name, Each.Median * 1e3,
                RangeText(Each.Low * 1e3, Each.High * 1e3, "%.2f-%.2f").c_str());
}

// The median of each phase over Runs runs, after one that warms the caches; then the key
// sort's display alone, as many keys as it showed.
void MeasurePhases(const std::string& Directory, int Runs) {
    const long KeysShown = RunPhasesOnce(Directory).KeysShown;
    std::vector<double> FirstPass, KeySort, GroupPass, Together, Display;
    for (int Each = 0; Each < Runs; ++Each) {
        const PhaseTimes Once = RunPhasesOnce(Directory);
        FirstPass.push_back(Once.FirstPass);
        KeySort.push_back(Once.KeySort);
        GroupPass.push_back(Once.GroupPass);
        Together.push_back(Once.FirstPass + Once.KeySort + Once.GroupPass);
        Display.push_back(TimeKeysShown(KeysShown));
    }
    std::printf("  %-12s %7s %11s   (in this process, the console writing to memory)\n", "phase",
                "ms", "quartiles");
    PrintPhase("first pass", FirstPass);
    PrintPhase("key sort", KeySort);
    PrintPhase("group pass", GroupPass);
    PrintPhase("together", Together);
    std::printf("  the key sort showed %ld keys, one for each exchange; showing as many alone:\n",
                KeysShown);
    PrintPhase("key display", Display);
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
        {"zank (stream)", {Zank, "tags.txt"}, Plumbing::ToFile, Console, "tags.tx1"},
        {"zank (screen)", {Zank, "tags.txt"}, Plumbing::OnTerminal, "", "tags.tx1"},
        {"LC_ALL=C sort -f -u",
         {"sort", "-f", "-u", "tags.txt"},
         Plumbing::ToFile,
         Sorted,
         "sorted.txt"},
        {"cat > /dev/null", {"cat", "tags.txt"}, Plumbing::ToNull, "", "null"},
        {"zank > /dev/null", {Zank, "tags.txt"}, Plumbing::ToNull, "", "tags.tx1"},
    };
    const std::vector<Summary> Rows = MeasureInTurns(Commands, Directory, Runs, Strace);
    PrintTable(Rows, Rows[2]);
    const std::string Written = ReadFile(Directory + "/tags.tx1");
    const std::string SortedBytes = ReadFile(Sorted);
    const Spread Screen = PairedRatio(Rows[1], Rows[0]);
    std::vector<double> LogCosts;
    for (std::size_t Round = 0; Round < Rows[0].Walls.size(); ++Round)
        LogCosts.push_back(Rows[0].Walls[Round] - Rows[4].Walls[Round]);
    const Spread LogCost = SpreadOf(LogCosts);
    std::printf("  the stream's console text to a file instead of /dev/null, paired: %.1f ms "
                "(quartiles %.1f-%.1f)\n",
                LogCost.Median * 1e3, LogCost.Low * 1e3, LogCost.High * 1e3);
    std::printf("  screen / stream, paired: %.2f (quartiles %.2f-%.2f); zank wrote %zu records, "
                "sort %zu lines; %d rounds\n",
                Screen.Median, Screen.Low, Screen.High, Written.size() / 82,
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
