/*
 * Provides the files, records and child processes that the tests work with. A Launch describes a
 * child: RunChild forks, StartChild sets up its group, streams and directory and becomes the
 * command, while the parent collects the output through a pipe, reaps the child and returns an
 * Outcome. RunZank builds such a Launch, and InjectFault rewrites one to run under strace. In the
 * child, a failed open, chdir or exec ends in _exit(127) rather than an exception.
 */
#include "support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zank::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& Parent) {
    std::string Pattern = (std::filesystem::path(Parent) / "zank-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so Pattern holds the real path afterwards.
    if (!mkdtemp(Pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Path = Pattern;
}

TempDir::~TempDir() {
    std::error_code Ignored;
    // Without the owner's permissions, which a test may have taken away, the entries could not be
    // removed. Errors go to Ignored, because a destructor must not throw.
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Path, Ignored);
}

CurrentTempDir::CurrentTempDir() : Previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(Path);
}

// Runs before ~TempDir, so the process has left the directory when it is removed.
CurrentTempDir::~CurrentTempDir() {
    std::error_code Ignored;
    std::filesystem::current_path(Previous, Ignored);
}

std::string SourceDirectory() {
    // From tests/support/process.cpp the three steps lead to tests/support, to tests and to the
    // folder above.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

int Occurrences(const std::string& Within, const std::string& Part) {
    int Count = 0;
    // The search resumes one byte after each match, so "aa" is found twice in "aaa".
    for (std::size_t At = Within.find(Part); At != std::string::npos;
         At = Within.find(Part, At + 1))
        ++Count;
    return Count;
}

void WriteFile(const std::string& Path, std::string_view Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

bool FileExists(const std::string& Path) {
    std::error_code Ignored;
    // symlink_status does not follow a link, so a dangling link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored));
}

std::vector<std::string> EntriesOf(const std::string& Directory) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Directory))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::string CrLfLines(const std::vector<std::string>& Lines) {
    std::string Joined;
    for (const std::string& Line : Lines)
        Joined += Line + "\r\n";
    return Joined;
}

std::vector<std::string> NumberedLines(int Count) {
    std::vector<std::string> Lines;
    for (int Number = 1; Number <= Count; ++Number)
        Lines.push_back("Tagline number " + std::to_string(Number) + " of a tag file");
    return Lines;
}

std::string Record(const std::string& Line) {
    // A 100-byte line is cut to 80 bytes; a 3-byte line gets 77 blanks.
    std::string Kept = Line.substr(0, 80);
    return Kept + std::string(80 - Kept.size(), ' ') + "\r\n";
}

std::string Records(const std::vector<std::string>& Lines) {
    std::string Joined;
    for (const std::string& Line : Lines)
        Joined += Record(Line);
    return Joined;
}

std::multiset<std::string> RecordsIn(const std::string& Written) {
    std::multiset<std::string> Found;
    // If the length is no multiple of 82, the last element is shorter and equals no full record.
    for (std::size_t At = 0; At < Written.size(); At += 82)
        Found.insert(Written.substr(At, 82));
    return Found;
}

int StatusOf(int WaitStatus) {
    return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

namespace {

// The pointers refer into Command's strings, which live until the exec. execvp returns only on
// failure; _exit then skips the exit handlers and stream buffers copied from the parent.
[[noreturn]] void Exec(const std::vector<std::string>& Command) {
    std::vector<char*> Argv;
    for (const std::string& Word : Command)
        Argv.push_back(const_cast<char*>(Word.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
}

// From serves as the descriptor To too, which stays open in the program.
void PutOn(int From, int To) {
    // dup2 leaves close-on-exec clear on the new descriptor but changes nothing when both numbers
    // are equal, so the flag is then cleared by hand.
    if (From != To)
        dup2(From, To);
    else
        fcntl(To, F_SETFD, 0);
}

// Everything the child writes, until every writer has closed the pipe; false when the child
// wrote nothing for HangSeconds, and it was killed with its process group.
bool Collect(int Reading, pid_t Child, std::string& Output) {
    char Block[4096];
    for (;;) {
        pollfd Waiting{Reading, POLLIN, 0};
        const int Ready = poll(&Waiting, 1, HangSeconds * 1000);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready <= 0) {
            kill(-Child, SIGKILL);
            return false;
        }
        const ssize_t Got = read(Reading, Block, sizeof Block);
        if (Got <= 0)
            return true;
        Output.append(Block, static_cast<std::size_t>(Got));
    }
}

} // namespace

std::vector<std::string> ZankCommand(const std::vector<std::string>& Arguments) {
    std::vector<std::string> Command{ZANK_BINARY};
    Command.insert(Command.end(), Arguments.begin(), Arguments.end());
    return Command;
}

void ExecZank(const std::vector<std::string>& Arguments) {
    Exec(ZankCommand(Arguments));
}

void StartChild(const Launch& Child, int Output) {
    // With a group of its own, the child can be killed together with its descendants through
    // kill(-Pid).
    setpgid(0, 0);
    PutOn(Output, 1);
    PutOn(Output, 2);
    // The input is opened before chdir, so a relative InputPath counts from the directory that the
    // parent was in.
    const int Input = Child.InputPath.empty() ? 0 : open(Child.InputPath.c_str(), O_RDONLY);
    if (Input < 0 || chdir(Child.Directory.c_str()) != 0)
        _exit(127);
    PutOn(Input, 0);
    for (int Descriptor : {Input, Output})
        if (Descriptor > 2)
            close(Descriptor);
    Child.InChild();
    Exec(Child.Command);
}

Outcome RunChild(const Launch& Child) {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t Pid = fork();
    if (Pid == 0)
        StartChild(Child, Pipe[1]);
    // With this end still open in the parent the pipe would never end, and Collect would take a
    // finished child to hang.
    close(Pipe[1]);
    if (Pid < 0) {
        close(Pipe[0]);
        throw std::runtime_error("fork failed");
    }
    // Parent and child both set the group, so it exists before Collect may need to kill it,
    // whichever of them runs first.
    setpgid(Pid, Pid);
    Outcome Result;
    const bool Ended = Collect(Pipe[0], Pid, Result.Output);
    close(Pipe[0]);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    if (!Ended)
        throw std::runtime_error("the child wrote nothing for " + std::to_string(HangSeconds) +
                                 " seconds and was taken to hang:\n" + Result.Output);
    Result.Status = StatusOf(Status);
    return Result;
}

bool CanTrace() {
    // The static runs strace once per process and keeps the answer.
    static const bool Traces = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return Traces;
}

void InjectFault(Launch& Child, const std::string& Fault, const std::string& OnlyOn) {
    std::vector<std::string> Strace = {"strace",         "-f", "-qq", "-o", "/dev/null", "-e",
                                       "inject=" + Fault};
    if (!OnlyOn.empty())
        Strace.insert(Strace.end(), {"-P", OnlyOn});
    Child.Command.insert(Child.Command.begin(), Strace.begin(), Strace.end());
    // The earlier InChild is captured by value and still runs last. Options already set are kept:
    // "a=1" becomes "a=1:detect_leaks=0".
    Child.InChild = [Before = Child.InChild] {
        const char* Options = std::getenv("ASAN_OPTIONS");
        const std::string Others = Options ? std::string(Options) + ":" : "";
        setenv("ASAN_OPTIONS", (Others + "detect_leaks=0").c_str(), 1);
        Before();
    };
}

Outcome RunZank(const std::vector<std::string>& Arguments, const std::string& Directory,
                const std::string& InputPath) {
    return RunChild({ZankCommand(Arguments), Directory, InputPath});
}

} // namespace zank::testing
