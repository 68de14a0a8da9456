// The file service as Linux sees it: names resolved as the kernel resolves them, the tag
// file's lock, an output not yet begun left as it was, and what a failure carries for
// standard error.
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "services/file_names.hpp"
#include "services/files.hpp"
#include "services/standard_streams.hpp"
#include "support/output_blocks.hpp"
#include "support/process.hpp"
#include "support/raised.hpp"

namespace zank {
namespace {

namespace fs = std::filesystem;

using testing::CodeOf;
using testing::ReadFile;
using testing::WriteFile;

// Works in a fresh directory that is also the current one; every channel is closed after.
class FileServiceOnLinux : public ::testing::Test {
  protected:
    testing::CurrentTempDir Directory;

    void TearDown() override {
        CodeOf([] { CloseFiles({}); });
    }

    std::string Path(const std::string& Name) const { return Directory / Name; }
};

// The failure that Operation raised, whole; a code of 0 when it raised none.
Failure FailureOf(const std::function<void()>& Operation) {
    try {
        Operation();
    } catch (const Failure& Raised) {
        return Raised;
    }
    return Failure{0};
}

// With linkdir a link to a directory two levels down elsewhere, linkdir/.. is that directory's
// parent, not the current one; a name through a directory that does not exist is taken by its
// components, as before.
TEST_F(FileServiceOnLinux, NamesAreResolvedAsTheKernelResolvesThem) {
    fs::create_directories(Path("elsewhere/deep"));
    fs::create_directory_symlink("elsewhere/deep", Path("linkdir"));
    fs::create_directory(Path("sub"));
    const std::string Here = Directory.Path;
    struct Case {
        std::string Name;
        std::string Canonical;
    };
    const Case Cases[] = {
        {"linkdir/../x", Here + "/elsewhere/x"},
        {"linkdir\\..\\x", Here + "/elsewhere/x"},
        {"linkdir/..", Here + "/elsewhere"},
        {"linkdir/x", Here + "/elsewhere/deep/x"},
        {"sub//x", Here + "/sub/x"},
        {"sub/./../sub/x", Here + "/sub/x"},
        {"/..", "/"},
        {"/../..", "/"},
        {"missing/../x", Here + "/x"},
        {"missing//x", Here + "/missing//x"},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(CanonicalName(Each.Name), Each.Canonical) << Each.Name;
    EXPECT_EQ(CodeOf([] { CanonicalName("missing/../../../../../../../../../../../../.."); }),
              Fault::BadFileName);
}

// The same-file rule sees the file that the kernel opens: an output name through a link's ".."
// that is the open tag file is refused, and one that merely looks like its name is not.
TEST_F(FileServiceOnLinux, TheSameFileRuleSeesThroughALinksParent) {
    fs::create_directories(Path("elsewhere/deep"));
    fs::create_directory_symlink("elsewhere/deep", Path("linkdir"));
    WriteFile(Path("elsewhere/tags.txt"), "there\r\n");
    WriteFile(Path("tags.txt"), "here\r\n");
    OpenFile("elsewhere/tags.txt", 1, FileMode::LineInput);
    EXPECT_EQ(CodeOf([] { OpenFile("linkdir/../tags.txt", 2, FileMode::LineOutput); }),
              Fault::FileAlreadyOpen);
    OpenFile("tags.txt", 2, FileMode::LineOutput);
    CloseFiles({});
    EXPECT_EQ(ReadFile(Path("elsewhere/tags.txt")), "there\r\n");
    EXPECT_EQ(ReadFile(Path("tags.txt")), "");
}

// A tag file is locked shared: a writer's exclusive lock refuses it, another reader's does not,
// and while it is open no writer can lock it.
TEST_F(FileServiceOnLinux, ATagFileIsLockedSharedWhileItIsRead) {
    WriteFile(Path("tags.txt"), "ab\r\n");
    const int Other = open(Path("tags.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(CodeOf([] { OpenFile("tags.txt", 1, FileMode::LineInput); }), Fault::FileAlreadyOpen);
    ASSERT_EQ(flock(Other, LOCK_SH | LOCK_NB), 0);
    OpenFile("tags.txt", 1, FileMode::LineInput);
    ASSERT_EQ(flock(Other, LOCK_UN), 0);
    EXPECT_NE(flock(Other, LOCK_EX | LOCK_NB), 0);
    CloseFiles({1});
    EXPECT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0);
    close(Other);
}

// An output not yet begun is closed as it stands; one begun is not touched.
TEST_F(FileServiceOnLinux, AnUnbegunOutputIsLeftAsItWas) {
    const Text Record = Text(80, 'r');
    WriteFile(Path("out.txt"), "old\r\n");
    const int Fitting = testing::RecordsInBlock(testing::OutputBlockOf(Path("out.txt")));
    OpenFile("out.txt", 2, FileMode::LineOutput);
    for (int Count = 0; Count < Fitting; ++Count)
        WriteLine(2, Record);
    AbandonUnbegunOutput();
    EXPECT_EQ(CodeOf([] { WriteLine(2, "x"); }), Fault::BadFileNameOrNumber);
    EXPECT_EQ(ReadFile(Path("out.txt")), "old\r\n");

    OpenFile("out.txt", 2, FileMode::LineOutput);
    for (int Count = 0; Count <= Fitting; ++Count)
        WriteLine(2, Record);
    AbandonUnbegunOutput();
    CloseFiles({2});
    EXPECT_EQ(ReadFile(Path("out.txt")).size(), (Fitting + 1) * testing::RecordBytes);
}

// A failure names the file as typed and carries the system's reason, where there is one.
TEST_F(FileServiceOnLinux, AFailureCarriesTheNameAsTypedAndTheReason) {
    fs::create_directory(Path("dir"));
    WriteFile(Path("long.txt"), Text(MaxTextLength + 1, 'x'));
    struct Case {
        const char* Label;
        std::function<void()> Operation;
        ErrorCode Code;
        int Reason;
        const char* Name;
    };
    const Case Cases[] = {
        {"missing", [] { OpenFile("./missing.txt", 1, FileMode::LineInput); }, Fault::FileNotFound,
         ENOENT, "./missing.txt"},
        {"missing directory", [] { OpenFile("nodir/out.txt", 2, FileMode::LineOutput); },
         Fault::PathNotFound, ENOENT, "nodir/out.txt"},
        {"directory", [] { OpenFile("dir", 1, FileMode::LineInput); }, Fault::PathFileAccessError,
         EISDIR, "dir"},
        {"bad name", [] { OpenFile("a*b", 1, FileMode::LineInput); }, Fault::BadFileName, 0, "a*b"},
        {"line too long",
         [] {
             OpenFile("long.txt", 1, FileMode::LineInput);
             Text Line;
             ReadLine(1, Line);
         },
         Fault::IllegalFunctionCall, 0, "long.txt"},
        {"full disk",
         [] {
             OpenFile("/dev/full", 2, FileMode::LineOutput);
             WriteLine(2, "x");
             CloseFiles({2});
         },
         Fault::DiskFull, ENOSPC, "/dev/full"},
    };
    for (const Case& Each : Cases) {
        const Failure Raised = FailureOf(Each.Operation);
        EXPECT_EQ(Raised.Code, Each.Code) << Each.Label;
        EXPECT_EQ(Raised.Reason, Each.Reason) << Each.Label;
        EXPECT_EQ(Raised.Name, Each.Name) << Each.Label;
        CloseFiles({});
    }
}

TEST(FailureLine, TheUnixFormWithWhatIsKnown) {
    EXPECT_EQ(FailureLine("/etc/shadow", EACCES, "Path/File access error"),
              "zank: /etc/shadow: Permission denied (Path/File access error)\n");
    EXPECT_EQ(FailureLine("out.txt", 0, "File already open"), "zank: out.txt: File already open\n");
    EXPECT_EQ(FailureLine("", 0, "Out of memory"), "zank: Out of memory\n");
    EXPECT_EQ(FailureLine("", ENOMEM, "Out of memory"),
              "zank: Cannot allocate memory (Out of memory)\n");
    // A control byte in a name must not act on a terminal.
    EXPECT_EQ(FailureLine(Text("a\rb\tc\x1b"
                               "d\x7f",
                               8),
                          0, "Bad file name"),
              "zank: a\\rb\\tc\\033d\\177: Bad file name\n");
}

} // namespace
} // namespace zank
