// The files as Linux sees them, on the real binary: a failed run keeps the old output, names
// mean what the kernel says, a tag file may be a pipe, another run's file and the console's own
// terminal are refused, and a script sees every failure on a standard error of its own.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/piped_run.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

namespace zank::testing {
namespace {

namespace fs = std::filesystem;

// Lines of many keys, more than a pipe holds at once.
std::string ManyTaglines() {
    std::vector<std::string> Lines;
    for (int Number = 0; Number < 2000; ++Number)
        Lines.push_back("Line " + std::to_string(Number * 7919 % 10007) +
                        " of a tag file, read once");
    return CrLfLines(Lines);
}

const std::string Taglines = ManyTaglines();

// The output file of an ordinary run on a regular tag file of these bytes.
std::string RecordsOfRegularFile(const std::string& TagBytes) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", TagBytes);
    const Outcome Ordinary = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_EQ(Ordinary.Status, 0) << Ordinary.Output;
    return ReadFile(Dir / "out.txt");
}

// Where a run's standard output and standard error go.
enum class Streams {
    Together,   // one pipe, as after 2>&1
    ErrorApart, // standard output collected, standard error to a file of its own
    FullDisk,   // standard output to /dev/full, standard error apart
    ReaderGone, // standard output a pipe whose reader has gone, standard error apart
};

// In a forked child: Bytes written to a new pipe by a process of their own, whose reading end
// becomes Descriptor, as a shell's pipe or process substitution gives it.
void PipeIn(const std::string& Bytes, int Descriptor) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        _exit(127);
    if (fork() == 0) {
        close(Pipe[0]);
        for (std::size_t Sent = 0; Sent < Bytes.size();) {
            const ssize_t Count = write(Pipe[1], Bytes.data() + Sent, Bytes.size() - Sent);
            if (Count <= 0)
                _exit(1);
            Sent += static_cast<std::size_t>(Count);
        }
        _exit(0);
    }
    close(Pipe[1]);
    if (Pipe[0] != Descriptor) {
        dup2(Pipe[0], Descriptor);
        close(Pipe[0]);
    }
}

struct Scene {
    TempDir Dir;
    std::string RunDirectory = Dir.Path;
    TempDir Streams; // beside the run's files: standard error's file
    std::string ErrorPath = Streams / "stderr";
    std::function<void()> InChild = [] {};
    int Lock = -1;     // a descriptor of the test's own, holding a lock while the run goes
    pid_t Writer = -1; // a process of the test's own, writing a FIFO

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() {
        if (Lock >= 0)
            close(Lock);
        if (Writer > 0) {
            kill(Writer, SIGKILL);
            waitpid(Writer, nullptr, 0);
        }
    }
    std::string operator/(const std::string& Name) const { return RunDirectory + "/" + Name; }
};

// Two directories side by side, the run's and another's, and in the run's a link to a
// directory within the other: linkdir/.. is the other directory, though by the name's own
// components it is the run's. Each holds a tag.txt of its own.
void MakeLinkedDirectories(Scene& Run) {
    fs::create_directories(Run.Dir / "here");
    fs::create_directories(Run.Dir / "other/inner");
    fs::create_directory_symlink("../other/inner", Run.Dir / "here/linkdir");
    Run.RunDirectory = Run.Dir / "here";
    WriteFile(Run.Dir / "here/tag.txt", CrLfLines({"A line of the run's directory"}));
    WriteFile(Run.Dir / "other/tag.txt", CrLfLines({"A line of the other directory"}));
}

void ExpectLinkedTagFilesUnchanged(const Scene& Run) {
    EXPECT_EQ(ReadFile(Run.Dir / "here/tag.txt"), CrLfLines({"A line of the run's directory"}));
    EXPECT_EQ(ReadFile(Run.Dir / "other/tag.txt"), CrLfLines({"A line of the other directory"}));
}

void UseTaglines(Scene& Run) {
    WriteFile(Run / "tags.txt", Taglines);
}

void ExpectOutputOfTheTaglines(const Scene& Run) {
    EXPECT_TRUE(ReadFile(Run / "out.txt") == RecordsOfRegularFile(Taglines))
        << "the output is not the records of the same tag file read as a regular file";
}

void ExpectNoOutput(const Scene& Run) {
    EXPECT_FALSE(FileExists(Run / "out.txt"));
}

struct FileCase {
    const char* Name;
    std::function<void(Scene&)> Prepare;
    std::vector<std::string> Arguments;
    Streams Where;
    int Status;
    const char* Message; // the console's row, when the console can be read; nullptr: none
    std::string Told;    // standard error, when it is apart
    std::function<void(const Scene&)> Check;
    // The file whose opening the permission bits deny; nullptr when the case sets none.
    const char* Denied = nullptr;
};

const FileCase Cases[] = {
    // A run that fails before its first flush leaves the old output as it was.
    {"FailedRunKeepsTheOldOutput",
     [](Scene& Run) {
         WriteFile(Run / "long.txt", std::string(40000, 'x'));
         WriteFile(Run / "long.tx1", "old\r\n");
     },
     {"long.txt"},
     Streams::ErrorApart,
     1,
     "Illegal function call",
     "zank: long.txt: Illegal function call\n",
     [](const Scene& Run) { EXPECT_EQ(ReadFile(Run / "long.tx1"), "old\r\n"); }},
    // An empty result is a result.
    {"CompletedRunWithoutRecordEmptiesTheOutput",
     [](Scene& Run) {
         WriteFile(Run / "empty.txt", "");
         WriteFile(Run / "empty.tx1", "old\r\n");
     },
     {"empty.txt"},
     Streams::ErrorApart,
     0,
     nullptr,
     "",
     [](const Scene& Run) { EXPECT_EQ(ReadFile(Run / "empty.tx1"), ""); }},
    // An argument is not a DOS command tail: a CR in it is part of the name.
    {"CarriageReturnInAnArgument",
     [](Scene& Run) {
         UseTaglines(Run);
         WriteFile(Run / "victim", "precious\r\n");
     },
     {"tags.txt", "victim\rX"},
     Streams::ErrorApart,
     1,
     "Bad file name",
     "zank: victim\\rX: Bad file name\n",
     [](const Scene& Run) {
         EXPECT_TRUE(ReadFile(Run / "victim") == "precious\r\n") << "victim changed";
         EXPECT_EQ(EntriesOf(Run.RunDirectory), (std::vector<std::string>{"tags.txt", "victim"}));
     }},
    // ".." after a symbolic link to a directory climbs from where the link leads, as cat's
    // open does: the tag file is the other directory's, and an output named the other way to
    // it is the open tag file.
    {"DotDotAfterALinkReadsWhatCatReads",
     MakeLinkedDirectories,
     {"linkdir/../tag.txt", "out.txt"},
     Streams::ErrorApart,
     0,
     nullptr,
     "",
     [](const Scene& Run) {
         EXPECT_EQ(ReadFile(Run / "out.txt"), Record("A line of the other directory"));
         ExpectLinkedTagFilesUnchanged(Run);
     }},
    {"DotDotAfterALinkInTheTagFileName",
     MakeLinkedDirectories,
     {"linkdir/../tag.txt", "../other/tag.txt"},
     Streams::ErrorApart,
     1,
     "File already open",
     "zank: ../other/tag.txt: File already open\n",
     ExpectLinkedTagFilesUnchanged},
    {"DotDotAfterALinkInTheOutputName",
     MakeLinkedDirectories,
     {"../other/tag.txt", "linkdir/../tag.txt"},
     Streams::ErrorApart,
     1,
     "File already open",
     "zank: linkdir/../tag.txt: File already open\n",
     ExpectLinkedTagFilesUnchanged},
    // A tag file under the exclusive lock that another run holds on the output it writes.
    {"TagFileThatAnotherRunWrites",
     [](Scene& Run) {
         UseTaglines(Run);
         Run.Lock = open((Run / "tags.txt").c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_EQ(flock(Run.Lock, LOCK_EX | LOCK_NB), 0);
     },
     {"tags.txt", "out.txt"},
     Streams::ErrorApart,
     1,
     "File already open",
     "zank: tags.txt: File already open\n",
     ExpectNoOutput},
    // Standard error: the name as typed, the system's reason, the table's message.
    {"MissingTagFile",
     [](Scene&) {},
     {"missing.txt", "out.txt"},
     Streams::ErrorApart,
     1,
     "File not found",
     "zank: missing.txt: No such file or directory (File not found)\n",
     ExpectNoOutput},
    {"TagFileWithoutReadPermission",
     [](Scene& Run) {
         UseTaglines(Run);
         fs::permissions(Run / "tags.txt", fs::perms::none);
     },
     {"tags.txt", "out.txt"},
     Streams::ErrorApart,
     1,
     "Path/File access error",
     "zank: tags.txt: Permission denied (Path/File access error)\n",
     ExpectNoOutput,
     "tags.txt"},
    {"StandardErrorIntoStandardOutputGetsNoLine",
     [](Scene&) {},
     {"missing.txt", "out.txt"},
     Streams::Together,
     1,
     "File not found",
     "",
     ExpectNoOutput},
    // The console's own output: a write refused fails the run, a reader gone does not.
    {"StandardOutputOnAFullDisk",
     UseTaglines,
     {"tags.txt", "out.txt"},
     Streams::FullDisk,
     1,
     nullptr,
     "zank: standard output: No space left on device\n",
     ExpectOutputOfTheTaglines},
    {"StandardOutputWhoseReaderHasGone",
     UseTaglines,
     {"tags.txt", "out.txt"},
     Streams::ReaderGone,
     0,
     nullptr,
     "",
     ExpectOutputOfTheTaglines},
    // A tag file that is no regular file is read once, as any other.
    {"PipeAsTagFile",
     [](Scene& Run) { Run.InChild = [] { PipeIn(Taglines, STDIN_FILENO); }; },
     {"/dev/stdin", "out.txt"},
     Streams::ErrorApart,
     0,
     nullptr,
     "",
     ExpectOutputOfTheTaglines},
    {"ProcessSubstitutionAsTagFile",
     [](Scene& Run) { Run.InChild = [] { PipeIn(Taglines, 5); }; },
     {"/dev/fd/5", "out.txt"},
     Streams::ErrorApart,
     0,
     nullptr,
     "",
     ExpectOutputOfTheTaglines},
    {"FifoAsTagFile",
     [](Scene& Run) {
         const std::string Fifo = Run / "tags.fifo";
         ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
         Run.Writer = fork();
         if (Run.Writer == 0) {
             const int Writing = open(Fifo.c_str(), O_WRONLY); // waits for the run
             const bool Written = write(Writing, Taglines.data(), Taglines.size()) ==
                                  static_cast<ssize_t>(Taglines.size());
             _exit(Written ? 0 : 1);
         }
     },
     {"tags.fifo", "out.txt"},
     Streams::ErrorApart,
     0,
     nullptr,
     "",
     ExpectOutputOfTheTaglines},
};

void PrintTo(const FileCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// The last step in the child: its standard output and error where the case puts them.
std::function<void()> PlaceStreams(Streams Where, const std::string& ErrorPath) {
    return [Where, ErrorPath] {
        if (Where == Streams::Together)
            return;
        const int Error = open(ErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Error, STDERR_FILENO);
        close(Error);
        if (Where == Streams::FullDisk) {
            const int Full = open("/dev/full", O_WRONLY);
            dup2(Full, STDOUT_FILENO);
            close(Full);
        } else if (Where == Streams::ReaderGone) {
            int Pipe[2];
            if (pipe(Pipe) != 0)
                _exit(127);
            close(Pipe[0]);
            dup2(Pipe[1], STDOUT_FILENO);
            close(Pipe[1]);
        }
    };
}

class LinuxFilesTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(LinuxFilesTest, EndsWithItsStatusItsLinesAndItsFiles) {
    const FileCase& Case = GetParam();
    Scene Run;
    Case.Prepare(Run);
    Launch Zank{ZankCommand(Case.Arguments), Run.RunDirectory};
    Zank.InChild = [Streams = PlaceStreams(Case.Where, Run.ErrorPath), Before = Run.InChild] {
        Streams();
        Before();
    };
    // Root reads whatever the permission bits say: the refusal that they would bring is
    // injected instead, where it comes from, the opening of that file.
    if (Case.Denied && geteuid() == 0) {
        if (!CanTrace()) {
            GTEST_SKIP() << "running as root without strace: permission bits do not stop root";
        }
        InjectFault(Zank, "openat:error=EACCES", fs::weakly_canonical(Run / Case.Denied));
    }
    const Outcome Result = RunChild(Zank);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Output;
    if (Case.Message) {
        EXPECT_NE(Result.Output.find("\r\n" + std::string(Case.Message) + "\r\n"),
                  std::string::npos)
            << Result.Output;
    }
    if (Case.Where == Streams::Together)
        EXPECT_EQ(Result.Output.find("zank: "), std::string::npos) << Result.Output;
    else
        EXPECT_EQ(ReadFile(Run.ErrorPath), Case.Told);
    if (Case.Denied)
        fs::permissions(Run / Case.Denied, fs::perms::owner_read, fs::perm_options::add);
    Case.Check(Run);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinuxFilesTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<FileCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// In a terminal, the records never go to the console's own terminal, by whatever name: they
// would overwrite its window. The refusal comes before anything is written.
TEST(ConsoleTerminal, IsRefusedAsTheOutputFile) {
    const std::string Line = "Zebras cross the road on this tagline";
    const std::string OwnName; // the terminal's own /dev/pts/N, which only the child knows
    for (const std::string& Output :
         {std::string("/dev/tty"), std::string("/dev/stdout"), OwnName}) {
        TempDir Dir;
        WriteFile(Dir / "tags.txt", CrLfLines({Line}));
        PtySession Session([&]() -> int {
            if (chdir(Dir.Path.c_str()) != 0)
                return 127;
            const char* const Terminal = ttyname(STDOUT_FILENO);
            ExecZank({"tags.txt", Output.empty() ? std::string(Terminal ? Terminal : "") : Output});
        });
        const std::string Shown = Output.empty() ? "its own name" : Output;
        SCOPED_TRACE(Shown);
        const PtyOutcome Result = FinishRun(Session, {.Status = 1}).Outcome;
        EXPECT_EQ(Result.Status, 1) << Shown << "\n" << Result.Output;
        EXPECT_NE(Result.Output.find("File already open"), std::string::npos) << Shown;
        EXPECT_EQ(Result.Output.find("ebras cross"), std::string::npos)
            << Shown << ": a record reached the terminal";
        EXPECT_EQ(EntriesOf(Dir.Path), std::vector<std::string>{"tags.txt"}) << Shown;
    }
}

// A FIFO's opening waits for its writer, as cat's does, and an interrupt ends that wait.
TEST(FifoAsTagFile, AnInterruptEndsTheWaitForItsWriter) {
    TempDir Dir;
    ASSERT_EQ(mkfifo((Dir / "tags.fifo").c_str(), 0600), 0);
    PipedRun Run({ZankCommand({"tags.fifo", "out.txt"}), Dir.Path, "/dev/null",
                  [] { signal(SIGINT, SIG_DFL); }});
    Run.ReadUntil("Freeware."); // the banner is out before the files are opened
    usleep(300 * 1000);         // into the opening's wait
    int Status = 0;
    const bool EndedAlready = Run.EndsWithin(0, Status);
    if (!EndedAlready)
        kill(Run.Child, SIGINT);
    const bool Ended = EndedAlready || Run.EndsWithin(5000, Status);
    EXPECT_FALSE(EndedAlready) << "the run did not wait for the FIFO's writer:\n" << Run.Console;
    EXPECT_TRUE(Ended) << "the interrupt did not end the wait";
    EXPECT_EQ(Status, 128 + SIGINT);
}

} // namespace
} // namespace zank::testing
