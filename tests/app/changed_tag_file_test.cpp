// The tag file deleted, truncated or replaced while a run sorts its keys: the run reads the
// file once, so it writes the lines that it read, ends with status 0 and never creates a file
// at the tag file's path.
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "support/console_texts.hpp"
#include "support/piped_run.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

namespace fs = std::filesystem;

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
        // A pipe of one page: the run stalls on its next full console block once it is not read.
        PipedRun Run({ZankCommand({"tags.txt", "out.txt"}), Dir.Path}, 4096);
        ASSERT_TRUE(Run.ReadUntil("Now processing:")) << Each.Name << "\n" << Run.Console;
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
