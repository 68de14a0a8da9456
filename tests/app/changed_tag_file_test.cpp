// The tag file deleted, truncated or replaced while a run sorts its keys: the run reads the
// file once, so it writes the lines that it read, ends with status 0 and never creates a file
// at the tag file's path.
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/console_texts.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

namespace fs = std::filesystem;

// The program with its standard output on a pipe of one page, which the test stops reading
// at a text of its choice: the program then stalls on its next full console block.
struct PipedRun {
    pid_t Child = -1;
    int Reader = -1;
    std::string Output;

    PipedRun(const std::vector<std::string>& Arguments, const std::string& Directory) {
        int Ends[2];
        if (pipe2(Ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        fcntl(Ends[0], F_SETPIPE_SZ, 4096);
        Child = fork();
        if (Child == 0)
            StartChild({ZankCommand(Arguments), Directory}, Ends[1]);
        close(Ends[1]);
        Reader = Ends[0];
    }
    ~PipedRun() {
        if (Child > 0) {
            kill(Child, SIGKILL);
            waitpid(Child, nullptr, 0);
        }
        close(Reader);
    }

    // Reads until Wanted has come, or the output ends; true when it came.
    bool ReadUntil(const std::string& Wanted) {
        char Bytes[512];
        while (Output.find(Wanted) == std::string::npos) {
            const ssize_t Got = read(Reader, Bytes, sizeof Bytes);
            if (Got <= 0)
                return false;
            Output.append(Bytes, static_cast<std::size_t>(Got));
        }
        return true;
    }

    Outcome Finish() {
        ReadUntil(std::string(1, '\0')); // the console never writes a byte 0: reads to the end
        int Status = 0;
        waitpid(Child, &Status, 0);
        Child = -1;
        return {StatusOf(Status), Output};
    }
};

// A full tag file whose keys stand in falling order, so that the key sort exchanges keys
// for many times the console's block and the pipe: a run paused at "Now processing:" is
// held in the key sort, between the first pass and the group pass.
std::string FallingKeys() {
    std::string Bytes;
    for (int Line = 0; Line < LineCap; ++Line) {
        int Rest = LineCap - Line;
        std::string Key(5, 'A');
        for (int Place = 4; Place >= 0; --Place, Rest /= 26)
            Key[Place] = static_cast<char>('A' + Rest % 26);
        Bytes += Key + " tagline " + std::to_string(Line) + "\r\n";
    }
    return Bytes;
}

struct Change {
    const char* Name;
    std::function<void(const std::string& TagPath)> Make;
    // What stands at the tag path after the run; nullptr: nothing.
    const char* Left;
};

const Change Changes[] = {
    {"deleted", [](const std::string& TagPath) { fs::remove(TagPath); }, nullptr},
    {"truncated", [](const std::string& TagPath) { fs::resize_file(TagPath, 0); }, ""},
    {"replaced",
     [](const std::string& TagPath) {
         WriteFile(TagPath + ".new", "A new file\r\nwith other lines\r\n");
         fs::rename(TagPath + ".new", TagPath);
     },
     "A new file\r\nwith other lines\r\n"},
    {"rewritten in place", [](const std::string& TagPath) { WriteFile(TagPath, "Other\r\n"); },
     "Other\r\n"},
};

TEST(ChangedTagFile, ARunWritesTheLinesItReadWhateverHappensToTheFileAfter) {
    TempDir Dir;
    const std::string TagBytes = FallingKeys();
    WriteFile(Dir / "tags.txt", TagBytes);
    const Outcome Undisturbed = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    ASSERT_EQ(Undisturbed.Status, 0) << Undisturbed.Output;
    const std::string Expected = ReadFile(Dir / "out.txt");
    ASSERT_EQ(Expected.size(), 82u * LineCap);
    for (const Change& Each : Changes) {
        WriteFile(Dir / "tags.txt", TagBytes);
        fs::remove(Dir / "out.txt");
        PipedRun Run({"tags.txt", "out.txt"}, Dir.Path);
        ASSERT_TRUE(Run.ReadUntil("Now processing:")) << Each.Name << "\n" << Run.Output;
        Each.Make(Dir / "tags.txt");
        const Outcome Finished = Run.Finish();
        EXPECT_EQ(Finished.Status, 0) << Each.Name;
        EXPECT_TRUE(MaskTime(Finished.Output) == MaskTime(Undisturbed.Output))
            << Each.Name << ": the console differs from an undisturbed run's";
        EXPECT_TRUE(ReadFile(Dir / "out.txt") == Expected)
            << Each.Name << ": the records are not the lines that the first pass read";
        if (Each.Left) {
            EXPECT_EQ(ReadFile(Dir / "tags.txt"), Each.Left) << Each.Name;
        } else {
            EXPECT_FALSE(FileExists(Dir / "tags.txt")) << Each.Name << ": a file was created";
        }
    }
}

} // namespace
} // namespace zank::testing
