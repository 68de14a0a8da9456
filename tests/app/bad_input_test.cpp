// What a new user meets when the tag file or the names are not what ZANK expects: every case
// ends with its message from the table (or none), the closing report, the right exit status,
// the tag file byte for byte unchanged, and no output file where none belongs.
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/console_texts.hpp"
#include "support/output_blocks.hpp"
#include "support/piped_run.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

namespace fs = std::filesystem;

// Every message one of these runs may show; each run must show its own and no other.
const std::vector<std::string> KnownMessages = {
    "Illegal function call",
    "Bad file name or number",
    "File not found",
    "File already open",
    "Device I/O error",
    "Disk full",
    "Input past end of file",
    "Bad file name",
    "Too many files",
    "Device unavailable",
    "Permission denied",
    "Path/File access error",
    "Path not found",
    "Unidentifed Error",
    CapMessage,
    MarkMessage,
};

enum class OutputAfter {
    Absent,  // never created
    Empty,   // created when it was opened, before the failure; nothing written
    Records, // whole 82-byte records, at least one
    Kept,    // an existing file, byte for byte as it was
};

struct Scene {
    TempDir Dir;
    std::string RunDirectory = Dir.Path;
    std::vector<std::string> Arguments;
    std::string TagPath; // empty when the tag file is not a file to compare afterwards
    std::string TagBytes;
    std::string OutputPath = Dir / "out.txt";
    std::string OutputBefore;
};

void UseTagFile(Scene& Run, const std::string& Name, const std::string& Bytes) {
    Run.TagPath = Run.Dir / Name;
    Run.TagBytes = Bytes;
    WriteFile(Run.TagPath, Bytes);
    Run.Arguments = {Name, "out.txt"};
}

void UseTaglines(Scene& Run) {
    UseTagFile(Run, "tags.txt", CrLfLines({"Hello world", "Second line", "hello WORLD"}));
}

// The output named as the tag file through another path, which the row makes.
void UseOutputThrough(Scene& Run, const std::string& Output) {
    UseTaglines(Run);
    Run.Arguments = {"tags.txt", Output};
    Run.OutputPath = Run.TagPath;
    Run.OutputBefore = Run.TagBytes;
}

std::string RandomBytes(std::size_t Count) {
    std::string Bytes;
    std::uint32_t State = 12345;
    while (Bytes.size() < Count) {
        State = State * 1103515245 + 12345;
        Bytes += static_cast<char>(State >> 16);
    }
    return Bytes;
}

void CheckFirstLinesWritten(const Scene& Run) {
    EXPECT_TRUE(RecordsIn(ReadFile(Run.OutputPath)) == RecordsIn(Records(NumberedLines(LineCap))))
        << "the output is not the first 25,000 lines, once each";
}

struct BadInput {
    const char* Name;
    std::function<void(Scene&)> Prepare;
    const char* Message; // nullptr: the run shows no message
    int Status;
    OutputAfter Output;
    // The file whose opening the permission bits deny, in the scene's directory; nullptr when
    // the case sets no bits.
    const char* Denied = nullptr;
    std::function<void(const Scene&)> CheckMore = nullptr;
};

const BadInput Cases[] = {
    // Binary files are read like any other: bytes 0 are dropped (a file of them alone is one
    // empty line), the byte 26 ends the file, and the user is told when text follows it.
    {"RandomBytes", [](Scene& Run) { UseTagFile(Run, "tags.bin", RandomBytes(20000)); },
     MarkMessage.c_str(), 0, OutputAfter::Records},
    {"BytesZero", [](Scene& Run) { UseTagFile(Run, "tags.bin", std::string(4096, '\0')); }, nullptr,
     0, OutputAfter::Records, nullptr,
     [](const Scene& Run) { EXPECT_EQ(ReadFile(Run.OutputPath), std::string(80, ' ') + "\r\n"); }},
    {"EndOfFileMarkFirst",
     [](Scene& Run) {
         UseTagFile(Run, "tags.txt", "\x1a" + CrLfLines({"Hello", "World"}));
     },
     MarkMessage.c_str(), 0, OutputAfter::Empty},
    // A DOS file joined with a Unix file: the DOS file's byte 26 ends the tag file, and the
    // user is told that the Unix file's lines were left out. A DOS file alone, padded after
    // its byte 26, is sorted without a word.
    {"DosFileJoinedWithAUnixFile",
     [](Scene& Run) {
         UseTagFile(Run, "all.txt",
                    CrLfLines({"DOS line", "Another DOS line"}) + "\x1a" +
                        "Unix line\nAnother Unix line\n");
     },
     MarkMessage.c_str(), 0, OutputAfter::Records, nullptr,
     [](const Scene& Run) {
         EXPECT_EQ(ReadFile(Run.OutputPath), Records({"Another DOS line", "DOS line"}));
     }},
    {"DosFilePaddedAfterItsByte26",
     [](Scene& Run) {
         UseTagFile(Run, "dos.txt",
                    CrLfLines({"DOS line"}) + "\x1a\r\n" + std::string(3000, '\x1a') + '\0');
     },
     nullptr, 0, OutputAfter::Records, nullptr,
     [](const Scene& Run) { EXPECT_EQ(ReadFile(Run.OutputPath), Record("DOS line")); }},
    // A line longer than a text can hold fails where its pieces are joined (code 5). The user
    // sees the reading row without a count, "Illegal function call" below it and the report;
    // the output file was opened before the line was read and stays empty.
    {"LineOf40000Bytes", [](Scene& Run) { UseTagFile(Run, "tags.txt", std::string(40000, 'x')); },
     "Illegal function call", 1, OutputAfter::Empty},
    // Refusals of the file system for another reason than a missing file are access errors;
    // a tag file may be any file that can be read but a directory.
    {"TagFileWithoutReadPermission",
     [](Scene& Run) {
         UseTaglines(Run);
         fs::permissions(Run.TagPath, fs::perms::none);
     },
     "Path/File access error", 1, OutputAfter::Absent, "tags.txt"},
    {"DirectoryAsTagFile",
     [](Scene& Run) {
         fs::create_directory(Run.Dir / "tags");
         Run.Arguments = {"tags", "out.txt"};
     },
     "Path/File access error", 1, OutputAfter::Absent},
    // A device is read as any file: /dev/null is an empty tag file.
    {"DevNullAsTagFile",
     [](Scene& Run) {
         Run.Arguments = {"/dev/null", "out.txt"};
     },
     nullptr, 0, OutputAfter::Empty},
    {"OutputDirectoryWithoutWritePermission",
     [](Scene& Run) {
         UseTaglines(Run);
         fs::create_directory(Run.Dir / "locked");
         fs::permissions(Run.Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         Run.Arguments = {"tags.txt", "locked/out.txt"};
         Run.OutputPath = Run.Dir / "locked/out.txt";
     },
     "Path/File access error", 1, OutputAfter::Absent, "locked/out.txt"},
    {"ReadOnlyOutputFile",
     [](Scene& Run) {
         UseTaglines(Run);
         Run.OutputBefore = "Old records\r\n";
         WriteFile(Run.OutputPath, Run.OutputBefore);
         fs::permissions(Run.OutputPath, fs::perms::owner_read);
     },
     "Path/File access error", 1, OutputAfter::Kept, "out.txt"},
    {"OutputThroughMissingDirectory",
     [](Scene& Run) {
         UseTaglines(Run);
         Run.Arguments = {"tags.txt", "missing/out.txt"};
         Run.OutputPath = Run.Dir / "missing/out.txt";
     },
     "Path not found", 1, OutputAfter::Absent},
    // Names are refused for their bytes before the file system is asked, even when a file of
    // that name exists.
    {"TabInName", [](Scene& Run) { UseTagFile(Run, "tag\tfile.txt", CrLfLines({"Hello"})); },
     "Bad file name", 1, OutputAfter::Absent},
    {"AsteriskInName",
     [](Scene& Run) {
         UseTaglines(Run);
         Run.Arguments = {"tags.txt", "out*.txt"};
         Run.OutputPath = Run.Dir / "out*.txt";
     },
     "Bad file name", 1, OutputAfter::Absent},
    {"ControlByteInName", [](Scene& Run) { UseTagFile(Run, "tags\x01.txt", CrLfLines({"Hello"})); },
     "Bad file name", 1, OutputAfter::Absent},
    // Longer than any name the file system takes (4095 bytes): refused as a name, not
    // passed on to fail there.
    {"NameOf5000Bytes",
     [](Scene& Run) {
         Run.Arguments = {std::string(5000, 'a'), "out.txt"};
     },
     "Bad file name", 1, OutputAfter::Absent},
    // The output file is the open tag file under another name: refused before it is opened.
    {"OutputIsSymbolicLinkToTagFile",
     [](Scene& Run) {
         UseOutputThrough(Run, "link");
         fs::create_symlink("tags.txt", Run.Dir / "link");
     },
     "File already open", 1, OutputAfter::Kept},
    {"OutputIsHardLinkToTagFile",
     [](Scene& Run) {
         UseOutputThrough(Run, "hard");
         fs::create_hard_link(Run.TagPath, Run.Dir / "hard");
     },
     "File already open", 1, OutputAfter::Kept},
    {"OutputIsTagFileThroughParent",
     [](Scene& Run) {
         UseOutputThrough(Run, "../" + fs::path(Run.Dir.Path).filename().string() + "/tags.txt");
     },
     "File already open", 1, OutputAfter::Kept},
    // Past 25,000 lines the rest is left out, and said so; the run itself succeeds.
    {"HundredThousandLines",
     [](Scene& Run) { UseTagFile(Run, "tags.txt", CrLfLines(NumberedLines(100000))); },
     CapMessage.c_str(), 0, OutputAfter::Records, nullptr, CheckFirstLinesWritten},
};

void PrintTo(const BadInput& Case, std::ostream* Out) {
    *Out << Case.Name;
}

std::string Row(const std::string& Text) {
    return "\r\n" + Text + "\r\n";
}

void CheckConsole(const BadInput& Case, const std::string& Console) {
    for (const std::string& Message : KnownMessages) {
        if (!Case.Message || Message != Case.Message) {
            EXPECT_EQ(Console.find(Row(Message)), std::string::npos) << "shows " << Message;
        }
    }
    const std::size_t Report = Console.find("ZANK took ");
    ASSERT_NE(Report, std::string::npos) << "no closing report:\n" << Console;
    if (Case.Message) {
        const std::size_t Message = Console.find(Row(Case.Message));
        ASSERT_NE(Message, std::string::npos) << "no row " << Case.Message << ":\n" << Console;
        EXPECT_LT(Message, Report);
    }
}

void CheckOutput(const BadInput& Case, const Scene& Run) {
    switch (Case.Output) {
    case OutputAfter::Absent:
        EXPECT_FALSE(FileExists(Run.OutputPath));
        break;
    case OutputAfter::Empty:
        ASSERT_TRUE(FileExists(Run.OutputPath));
        EXPECT_EQ(ReadFile(Run.OutputPath), "");
        break;
    case OutputAfter::Records: {
        const std::string Output = ReadFile(Run.OutputPath);
        EXPECT_FALSE(Output.empty());
        EXPECT_EQ(Output.size() % 82, 0u);
        break;
    }
    case OutputAfter::Kept:
        fs::permissions(Run.OutputPath, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        EXPECT_EQ(ReadFile(Run.OutputPath), Run.OutputBefore);
        break;
    }
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsWithItsMessageAndTheReport) {
    const BadInput& Case = GetParam();
    Scene Run;
    Case.Prepare(Run);
    Launch Zank{ZankCommand(Run.Arguments), Run.RunDirectory};
    // Root reads and writes whatever the permission bits say: the refusal that they would
    // bring is injected instead, where it comes from, the opening of that file.
    if (Case.Denied && geteuid() == 0) {
        if (!CanTrace()) {
            GTEST_SKIP() << "running as root without strace: permission bits do not stop root";
        }
        InjectFault(Zank, "openat:error=EACCES", fs::weakly_canonical(Run.Dir / Case.Denied));
    }
    const Outcome Result = RunChild(Zank);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Output;
    CheckConsole(Case, Result.Output);
    if (!Run.TagPath.empty()) {
        fs::permissions(Run.TagPath, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_EQ(ReadFile(Run.TagPath), Run.TagBytes) << "the tag file changed";
    }
    CheckOutput(Case, Run);
    if (Case.CheckMore)
        Case.CheckMore(Run);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<BadInput>& Info) {
                             return std::string(Info.param.Name);
                         });

// Two runs started on one output file, the second while the first writes it: the second is
// refused before it could empty the file, and the first writes it whole.
TEST(OutputFile, OneThatAnotherRunWritesIsRefusedUntilThatRunEnds) {
    TempDir Dir;
    const std::string Tag = CrLfLines(NumberedLines(LineCap));
    WriteFile(Dir / "tags.txt", Tag);
    PipedRun First({ZankCommand({"tags.txt", "out.txt"}), Dir.Path});
    // The reading row follows the opening of both files; the counts after it, far more than a
    // pipe holds, keep the first run in its first pass, its output file open, until it is read.
    ASSERT_TRUE(First.ReadUntil("Reading TAGS.TXT line:")) << First.Console;
    const Outcome Second = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_EQ(Second.Status, 1) << Second.Output;
    EXPECT_NE(Second.Output.find("\r\nFile already open\r\n"), std::string::npos) << Second.Output;
    EXPECT_EQ(First.Finish().Status, 0);
    EXPECT_TRUE(RecordsIn(ReadFile(Dir / "out.txt")) == RecordsIn(Records(NumberedLines(LineCap))))
        << "the output is not the first run's lines, once each";
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), Tag);
}

// Until the file at Path has kept its size for a while: the run that writes it is held.
void AwaitSteadySize(const std::string& Path) {
    std::uintmax_t Before = 0;
    for (int Steady = 0, Looks = 0; Steady < 5 && Looks < HangSeconds * 10; ++Looks) {
        usleep(100 * 1000);
        std::error_code Missing;
        const std::uintmax_t Now = fs::file_size(Path, Missing);
        Steady = !Missing && Now == Before ? Steady + 1 : 0;
        Before = Now;
    }
}

// An interrupt leaves the output file as far as it was written: whole blocks of its file
// system, the records that the run wrote before them. The run is held in its group pass by a
// console that is not read.
TEST(OutputFile, AnInterruptLeavesItInWholeBlocks) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", CrLfLines(NumberedLines(LineCap)));
    ASSERT_EQ(RunZank({"tags.txt", "whole.txt"}, Dir.Path).Status, 0);
    const std::string Whole = ReadFile(Dir / "whole.txt");
    PipedRun Held({ZankCommand({"tags.txt", "out.txt"}), Dir.Path});
    ASSERT_TRUE(Held.ReadUntil("Now processing:")) << Held.Console;
    AwaitSteadySize(Dir / "out.txt");
    kill(Held.Child, SIGINT);
    EXPECT_EQ(Held.Finish().Status, 128 + SIGINT);
    const std::string Output = ReadFile(Dir / "out.txt");
    ASSERT_GT(Output.size(), 0u) << "the run was held before its first block";
    ASSERT_LT(Output.size(), Whole.size()) << "the run was not held";
    EXPECT_EQ(Output.size() % OutputBlockOf(Dir / "out.txt"), 0u) << Output.size();
    EXPECT_TRUE(Output == Whole.substr(0, Output.size()))
        << "the output is not the beginning of a whole run's";
}

// zank tags.txt /dev/null > /dev/null reads and sorts the tag file and keeps nothing: a device
// such as /dev/null keeps nothing that the console could overwrite, though the console writes
// to it too.
TEST(OutputFile, DevNullWhileTheConsoleGoesThereTooIsWritten) {
    TempDir Dir;
    const std::string Tag = CrLfLines({"Hello world", "Second line"});
    WriteFile(Dir / "tags.txt", Tag);
    Launch Zank{ZankCommand({"tags.txt", "/dev/null"}), Dir.Path};
    Zank.InChild = [] {
        const int Nothing = open("/dev/null", O_WRONLY);
        dup2(Nothing, STDOUT_FILENO);
        close(Nothing);
    };
    const Outcome Result = RunChild(Zank);
    EXPECT_EQ(Result.Status, 0) << Result.Output;
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), Tag);
    EXPECT_EQ(EntriesOf(Dir.Path), std::vector<std::string>{"tags.txt"});
}

} // namespace
} // namespace zank::testing
