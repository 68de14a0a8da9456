// Whole runs of the real program in stream mode: standard output to a file, standard
// input from /dev/null.
#include <gtest/gtest.h>
#include <regex>

#include "support/console_texts.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

const std::string Banner = StreamBytes(BannerRows);
const std::string Report =
    "\r\n\r\nZANK took hh:mm:ss to do whatever it did.\r\n" + StreamBytes(NoticeRows);
const std::string Usage = StreamBytes(UsageRows);

int Occurrences(const std::string& Within, const std::string& Part) {
    int Count = 0;
    for (std::size_t At = Within.find(Part); At != std::string::npos;
         At = Within.find(Part, At + 1))
        ++Count;
    return Count;
}

std::string Record(const std::string& Line) {
    return Line + std::string(80 - Line.size(), ' ') + "\r\n";
}

// Two case variants of one line (the sort keeps one), the same line with the "... "
// mark (kept beside it), and a line of another key.
const std::string SmallTagFile =
    CrLfLines({"Hello world", "... hello World", "HELLO WORLD", "Apple pie"});

const std::string SmallRunRows = "Reading TAGS.TXT line: 1  2  3  4 \r\n"
                                 "Now processing:APPLEAPPLEAPPLEApple piApple pi"
                                 "HELLOHello woHELLO WO... hell\r\n"
                                 "... hellHELLO WO";

TEST(StreamRun, SmallTagFileByteForByte) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", SmallTagFile);
    const Outcome Run = RunZank({"tags.txt"}, Dir.Path);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(MaskTime(Run.Output), Banner + SmallRunRows + Report);
    EXPECT_EQ(ReadFile(Dir / "tags.tx1"),
              Record("Apple pie") + Record("... hello World") + Record("HELLO WORLD"));
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), SmallTagFile);
}

TEST(StreamRun, AMissingTagFileEndsWithStatusOneAndCreatesNothing) {
    TempDir Dir;
    const Outcome Run = RunZank({"missing.txt"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(MaskTime(Run.Output), Banner + "\r\nFile not found\r\n" + Report);
    EXPECT_FALSE(FileExists(Dir / "missing.tx1"));
}

TEST(StreamRun, AnOutputNameThatIsTheTagFileIsRefused) {
    const std::vector<std::vector<std::string>> Commands = {
        {"TAGS.TX1"},
        {"TAGS.TX1", "./TAGS.TX1"},
    };
    for (const auto& Command : Commands) {
        TempDir Dir;
        WriteFile(Dir / "TAGS.TX1", SmallTagFile);
        const Outcome Run = RunZank(Command, Dir.Path);
        EXPECT_EQ(Run.Status, 1) << Command.back();
        EXPECT_EQ(MaskTime(Run.Output), Banner + "\r\nFile already open\r\n" + Report);
        EXPECT_EQ(ReadFile(Dir / "TAGS.TX1"), SmallTagFile);
    }
}

TEST(StreamRun, AFullDiskIsReportedOnTheConsoleAndTheReportComesOnce) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", SmallTagFile);
    const Outcome Run = RunZank({"tags.txt", "/dev/full"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    // The records fit one buffer: the first flush is the closing report's, which fails,
    // and the report starts again.
    EXPECT_EQ(MaskTime(Run.Output), Banner + SmallRunRows + "\r\nDisk full\r\n" + Report);
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), SmallTagFile);
    EXPECT_FALSE(FileExists(Dir / "tags.tx1"));
}

TEST(StreamRun, AFullDiskWhileWritingEndsThePhase) {
    TempDir Dir;
    std::vector<std::string> Lines;
    for (char Letter = 'a'; Letter <= 'z'; ++Letter)
        Lines.push_back(std::string(5, Letter) + " line");
    WriteFile(Dir / "tags.txt", CrLfLines(Lines));
    const Outcome Run = RunZank({"tags.txt", "/dev/full"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Occurrences(Run.Output, "\r\nDisk full\r\n"), 1);
    EXPECT_EQ(Occurrences(Run.Output, "ZANK took "), 1);
    // The seventh record is the first that does not fit the buffer: it is read back and
    // shown, but its write fails, and no later key is reached.
    EXPECT_EQ(Occurrences(Run.Output, "ggggg li"), 1);
    EXPECT_EQ(Occurrences(Run.Output, "hhhhh"), 0);
    const std::size_t Message = Run.Output.find("\r\nDisk full\r\n");
    ASSERT_NE(Message, std::string::npos);
    EXPECT_EQ(MaskTime(Run.Output.substr(Message)), "\r\nDisk full\r\n" + Report);
}

TEST(StreamRun, NoArgumentsShowTheUsageAndEndAtTheFirstPoll) {
    const std::vector<std::vector<std::string>> Commands = {{}, {"/?"}, {" "}};
    for (const auto& Command : Commands) {
        TempDir Dir;
        const Outcome Run = RunZank(Command, Dir.Path);
        EXPECT_EQ(Run.Status, 0);
        EXPECT_EQ(Run.Output, Banner + Usage);
    }
}

} // namespace
} // namespace zank::testing
