// The real binary under faults of the system around it: a file size limit, standard
// descriptors left closed, system calls that fail (injected by strace). Each failing run here
// must show its message on a row of its own, once, then the closing report, and end with
// status 1; the tag file must stay byte for byte as it was, and the output file must hold what
// the failure left.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/output_blocks.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

// Tagline Number (up to 9999) is a key of its own, and its record is record Number of the
// output.
std::string Tagline(int Number) {
    return std::to_string(10000 + Number).substr(1) + " is one of many taglines in this file";
}

std::vector<std::string> Taglines(int Count) {
    std::vector<std::string> Lines;
    for (int Number = Count; Number >= 1; --Number)
        Lines.push_back(Tagline(Number));
    return Lines;
}

// The write of the record that holds the output's byte Byte failed, when the record came: it
// was read back and shown, not shown written, and no later record was reached. Each record is
// a run of its own; its snippet is shown once read back and once written.
void ExpectFailureAtTheRecordHolding(const std::string& Console, std::size_t Byte) {
    const int Failed = RecordHolding(Byte);
    EXPECT_EQ(Occurrences(Console, Tagline(Failed).substr(0, 8)), 1)
        << "record " << Failed << " is not read back alone:\n"
        << Console;
    EXPECT_EQ(Occurrences(Console, Tagline(Failed + 1).substr(0, 8)), 0)
        << "record " << Failed + 1 << " was reached:\n"
        << Console;
}

// The message on a row of its own exactly once, and the closing report after it.
void ExpectMessageOnceThenReport(const std::string& Console, const std::string& Message) {
    const std::string Row = "\r\n" + Message + "\r\n";
    const std::size_t Shown = Console.find(Row);
    ASSERT_NE(Shown, std::string::npos) << "no row " << Message << ":\n" << Console;
    EXPECT_EQ(Console.find(Row, Shown + 1), std::string::npos) << Message << " twice:\n" << Console;
    const std::size_t Report = Console.find("ZANK took ");
    ASSERT_NE(Report, std::string::npos) << "no closing report:\n" << Console;
    EXPECT_LT(Shown, Report);
}

// A tag file and an output file that exists already, with the records of an ordinary run
// of that tag file to compare with.
struct Scene {
    TempDir Dir;
    std::string TagBytes;
    std::string OutputPath = Dir / "out.txt";
    std::string OldOutput = "Old records, kept until the first flush\r\n";
    std::string FullRun;

    explicit Scene(int Lines) : TagBytes(CrLfLines(Taglines(Lines))) {
        WriteFile(Dir / "tags.txt", TagBytes);
        const Outcome Ordinary = RunZank({"tags.txt", "out.txt"}, Dir.Path);
        EXPECT_EQ(Ordinary.Status, 0) << Ordinary.Output;
        FullRun = ReadFile(OutputPath);
        WriteFile(OutputPath, OldOutput);
    }
    ~Scene() { EXPECT_EQ(ReadFile(Dir / "tags.txt"), TagBytes) << "the tag file changed"; }

    Launch ZankRun() const { return {ZankCommand({"tags.txt", "out.txt"}), Dir.Path}; }
};

// A write that would carry the output beyond the limit fails; it is a full disk. On a block
// boundary, the write that crosses the limit writes nothing at all; off one, it writes the
// bytes up to the limit and no more, which is as much a full disk. The failure is seen when
// the block that crosses the limit is flushed, at the byte after it; the first flush of a
// short output is the closing one.
TEST(SystemFaultTest, FileSizeLimitIsAFullDisk) {
    struct Case {
        std::size_t Blocks; // below the limit
        std::size_t Bytes;  // beyond them
        int Lines;
    };
    const Case Cases[] = {{10, 0, 1000}, {0, 700, 10}};
    for (const Case& Each : Cases) {
        Scene Run(Each.Lines);
        const std::size_t Block = OutputBlockOf(Run.OutputPath);
        const rlim_t Limit = Each.Blocks * Block + Each.Bytes;
        ASSERT_GT(Run.FullRun.size(), Limit);
        Launch Limited = Run.ZankRun();
        Limited.InChild = [Limit] {
            const rlimit Bytes{Limit, Limit};
            setrlimit(RLIMIT_FSIZE, &Bytes);
        };
        const Outcome Result = RunChild(Limited);
        EXPECT_EQ(Result.Status, 1) << Limit << "\n" << Result.Output;
        ExpectMessageOnceThenReport(Result.Output, "Disk full");
        EXPECT_EQ(ReadFile(Run.OutputPath), Run.FullRun.substr(0, Limit))
            << "the output is not the records up to the limit of " << Limit;
        const std::size_t FlushedAt = (Limit / Block + 1) * Block + 1;
        if (FlushedAt <= Run.FullRun.size())
            ExpectFailureAtTheRecordHolding(Result.Output, FlushedAt);
    }
}

// Memory that runs out at the start, under a limit of the address space: the tables are
// created before the files are opened, so the run ends with "Out of memory" and creates no
// output file. Under a limit this low a run that read its file could not sort it.
TEST(SystemFaultTest, MemoryThatRunsOutFailsBeforeAnOutputFileIsCreated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs far more address space than the limit";
#endif
    Scene Run(3000);
    for (const rlim_t Kilobytes : {2500, 4000, 5500}) {
        SCOPED_TRACE(std::to_string(Kilobytes) + " KB");
        Launch Limited{ZankCommand({"tags.txt", "new.txt"}), Run.Dir.Path};
        Limited.InChild = [Kilobytes] {
            const rlimit Space{Kilobytes * 1024, Kilobytes * 1024};
            setrlimit(RLIMIT_AS, &Space);
        };
        const Outcome Result = RunChild(Limited);
        EXPECT_EQ(Result.Status, 1) << Result.Output;
        ExpectMessageOnceThenReport(Result.Output, "Out of memory");
        EXPECT_FALSE(FileExists(Run.Dir / "new.txt"));
    }
}

// A file system that fills up: a tmpfs of four pages, mounted for the run alone in a mount
// namespace of its own (which takes root). The output keeps the whole blocks that fitted, and
// the failure is seen when the first block that does not fit is flushed, at the byte after it.
TEST(SystemFaultTest, AFullFileSystemKeepsTheBlocksThatFitted) {
    Scene Run(1000);
    const std::size_t Capacity = 4 * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::filesystem::create_directory(Run.Dir / "full");
    const std::string Mount =
        "mount -t tmpfs -o size=" + std::to_string(Capacity) + " zank-full full";
    if (RunChild({{"unshare", "--mount", "sh", "-c", Mount}, Run.Dir.Path}).Status != 0) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here: it takes root and unshare";
    }
    std::vector<std::string> Command = {
        "unshare",
        "--mount",
        "sh",
        "-c",
        Mount + " || exit 125; \"$@\"; Status=$?; stat -c %o full/out.txt > block.txt; "
                "cp full/out.txt out.txt; exit $Status",
        "sh"};
    for (const std::string& Word : ZankCommand({"tags.txt", "full/out.txt"}))
        Command.push_back(Word);
    const Outcome Result = RunChild({Command, Run.Dir.Path});
    EXPECT_EQ(Result.Status, 1) << Result.Output;
    ExpectMessageOnceThenReport(Result.Output, "Disk full");
    EXPECT_EQ(ReadFile(Run.OutputPath), Run.FullRun.substr(0, Capacity))
        << "the output is not the blocks that the file system could hold";
    const std::size_t Block =
        std::clamp<std::size_t>(std::stoul(ReadFile(Run.Dir / "block.txt")), 512, 65536);
    ASSERT_EQ(Capacity % Block, 0u) << Block;
    ExpectFailureAtTheRecordHolding(Result.Output, Capacity + Block + 1);
}

// With standard descriptors closed, the files must not take their numbers: the output holds
// the records and nothing else, and the console text goes nowhere.
class ClosedDescriptorsTest : public ::testing::TestWithParam<std::vector<int>> {};

TEST_P(ClosedDescriptorsTest, OutputHoldsTheRecordsOnly) {
    Scene Run(5000); // more console text than the console holds back before it writes
    Launch Closing = Run.ZankRun();
    const std::vector<int> Closed = GetParam();
    Closing.InChild = [Closed] {
        for (int Descriptor : Closed)
            close(Descriptor);
    };
    const Outcome Result = RunChild(Closing);
    EXPECT_EQ(Result.Status, 0) << Result.Output;
    EXPECT_TRUE(ReadFile(Run.OutputPath) == Run.FullRun)
        << "the output is not the records of an ordinary run";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptorsTest,
                         ::testing::Values(std::vector<int>{0, 1}, std::vector<int>{0, 1, 2}),
                         [](const ::testing::TestParamInfo<std::vector<int>>& Info) {
                             std::string Name = "Closed";
                             for (int Descriptor : Info.param)
                                 Name += std::to_string(Descriptor);
                             return Name;
                         });

// ---- Failing system calls ----

enum class OutputAfter {
    Kept,      // the old content, byte for byte: nothing was written or cut off
    Empty,     // cut off, and then nothing could be written
    TwoBlocks, // cut off, and the first two blocks of the records written
};

struct Injection {
    const char* Name;
    const char* Fault;  // strace's inject= value: which call fails, and how
    const char* OnlyOn; // the one file whose calls fail (not the console's), or nullptr
    int Lines;          // in the tag file: while a block holds them, the first flush is the
                        // closing one
    const char* Message;
    OutputAfter Output;
};

const Injection Injections[] = {
    // A failed truncation releases the channel: no write may follow it, or the records would
    // mix with the old content, and the closing report must not fail on it once more.
    {"TruncationFailsWithEIO", "ftruncate:error=EIO", nullptr, 1000, "Device I/O error",
     OutputAfter::Kept},
    {"TruncationFailsWithEPERM", "ftruncate:error=EPERM", nullptr, 1000, "Path/File access error",
     OutputAfter::Kept},
    {"TruncationFailsAtClosing", "ftruncate:error=EIO", nullptr, 3, "Device I/O error",
     OutputAfter::Kept},
    // The name of the current directory is read into a buffer of the longest name; a longer
    // one is a name too long, as any name built on it would be.
    {"DirectoryNameTooLong", "getcwd:error=ERANGE", nullptr, 3, "Bad file name", OutputAfter::Kept},
    // A call that a stream of signals keeps interrupting is made a bounded number of times,
    // then fails as any other refusal of that call.
    {"WriteAlwaysInterrupted", "write:error=EINTR", "out.txt", 3, "Device I/O error",
     OutputAfter::Empty},
    // The read fails before the output is begun: the old output stays as it was.
    {"ReadAlwaysInterrupted", "read:error=EINTR", "tags.txt", 3, "Device I/O error",
     OutputAfter::Kept},
    // A write that keeps failing in the middle of the run: the block that it could not write
    // is dropped, so the closing report does not fail on it once more.
    {"WritesFailFromTheThird", "write:error=EIO:when=3+", "out.txt", 1000, "Device I/O error",
     OutputAfter::TwoBlocks},
};

void PrintTo(const Injection& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class InjectionTest : public ::testing::TestWithParam<Injection> {};

TEST_P(InjectionTest, ShowsItsMessageOnce) {
    if (!CanTrace()) {
        GTEST_SKIP() << "strace is missing or may not trace here; tests/setup-deps installs it";
    }
    const Injection& Case = GetParam();
    Scene Run(Case.Lines);
    Launch Traced = Run.ZankRun();
    InjectFault(Traced, Case.Fault,
                Case.OnlyOn ? std::filesystem::canonical(Run.Dir / Case.OnlyOn).string() : "");
    const Outcome Result = RunChild(Traced);
    EXPECT_EQ(Result.Status, 1) << Result.Output;
    ExpectMessageOnceThenReport(Result.Output, Case.Message);
    const std::string Output = ReadFile(Run.OutputPath);
    switch (Case.Output) {
    case OutputAfter::Kept:
        EXPECT_EQ(Output, Run.OldOutput);
        break;
    case OutputAfter::Empty:
        EXPECT_EQ(Output, "");
        break;
    case OutputAfter::TwoBlocks:
        EXPECT_EQ(Output, Run.FullRun.substr(0, 2 * OutputBlockOf(Run.OutputPath)));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InjectionTest, ::testing::ValuesIn(Injections),
                         [](const ::testing::TestParamInfo<Injection>& Info) {
                             return std::string(Info.param.Name);
                         });

// A signal that interrupts the truncation of the output file is no failure: the truncation is
// made again, as every call that a signal can interrupt.
TEST(SystemFaultTest, AnInterruptedTruncationIsMadeAgain) {
    if (!CanTrace()) {
        GTEST_SKIP() << "strace is missing or may not trace here; tests/setup-deps installs it";
    }
    Scene Run(1000);
    Launch Traced = Run.ZankRun();
    InjectFault(Traced, "ftruncate:error=EINTR:when=1");
    const Outcome Result = RunChild(Traced);
    EXPECT_EQ(Result.Status, 0) << Result.Output;
    EXPECT_TRUE(ReadFile(Run.OutputPath) == Run.FullRun)
        << "the output is not the records of an ordinary run";
}

} // namespace
} // namespace zank::testing
