// Whole runs of the real program in stream mode: standard output to a file, standard
// input from /dev/null.
#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/console_texts.hpp"
#include "support/output_blocks.hpp"
#include "support/process.hpp"

namespace zank::testing {
namespace {

const std::string Usage = CrLfLines(UsageRows);

std::string Repeated(const std::string& Line, int Count) {
    std::string Joined;
    for (int Each = 0; Each < Count; ++Each)
        Joined += Line;
    return Joined;
}

struct RunResult {
    Outcome Finished;
    std::string Written;
    std::string TagFileAfter;
};

RunResult RunOn(const std::string& TagFile) {
    TempDir Directory;
    WriteFile(Directory / "tags.txt", TagFile);
    RunResult Result;
    Result.Finished = RunZank({"tags.txt"}, Directory.Path);
    Result.Written = ReadFile(Directory / "tags.tx1");
    Result.TagFileAfter = ReadFile(Directory / "tags.txt");
    return Result;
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
    EXPECT_EQ(MaskTime(Run.Output), StreamBanner + SmallRunRows + StreamReport);
    EXPECT_EQ(ReadFile(Dir / "tags.tx1"),
              Record("Apple pie") + Record("... hello World") + Record("HELLO WORLD"));
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), SmallTagFile);
}

TEST(StreamRun, AMissingTagFileEndsWithStatusOneAndCreatesNothing) {
    TempDir Dir;
    const Outcome Run = RunZank({"missing.txt"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(MaskTime(Run.Output), StreamBanner + "\r\nFile not found\r\n" + StreamReport);
    EXPECT_TRUE(EntriesOf(Dir.Path).empty());
}

// The tag file is opened first, then the output file, and an output name that is the tag
// file is refused before anything is touched.
TEST(StreamRun, AnOutputNameThatIsTheTagFileIsRefused) {
    TempDir Dir;
    WriteFile(Dir / "TAGS.TX1", SmallTagFile);
    std::filesystem::create_symlink("TAGS.TX1", Dir / "link");
    const std::vector<std::vector<std::string>> Commands = {
        {"TAGS.TX1"},
        {"TAGS.TX1", "./TAGS.TX1"},
        {"TAGS.TX1", Dir / "TAGS.TX1"},
        {"link", "TAGS.TX1"},
    };
    for (const auto& Command : Commands) {
        const Outcome Run = RunZank(Command, Dir.Path);
        EXPECT_EQ(Run.Status, 1) << Command.back();
        EXPECT_EQ(MaskTime(Run.Output), StreamBanner + "\r\nFile already open\r\n" + StreamReport);
        EXPECT_EQ(ReadFile(Dir / "TAGS.TX1"), SmallTagFile);
        EXPECT_EQ(EntriesOf(Dir.Path), (std::vector<std::string>{"TAGS.TX1", "link"}));
    }
}

// The console's standard output redirected to a file or a pipe is in use as much as an open
// channel: the output file may not be it, or the console's text and the records would
// overwrite each other, and neither may the tag file. The run is refused before anything is
// written but the console's own text.
TEST(StreamRun, TheFileThatTheConsoleWritesToIsInUse) {
    const std::string Refused = StreamBanner + "\r\nFile already open\r\n" + StreamReport;
    const std::string OldOutput = "old content\r\n";
    struct Case {
        const char* Label;
        std::vector<std::string> Arguments;
        std::string Console; // the file that standard output goes to; empty: the pipe
        int Flags;           // how standard output opens it
        std::string Kept;    // what that file holds before the console's text
    };
    const Case Cases[] = {
        {"output file named as the console's", {"tags.txt", "out.txt"}, "out.txt", O_TRUNC, ""},
        {"output file appended to by the console",
         {"tags.txt", "out.txt"},
         "out.txt",
         O_APPEND,
         OldOutput},
        {"/dev/stdout, a file", {"tags.txt", "/dev/stdout"}, "out.txt", O_TRUNC, ""},
        {"/dev/stdout, a pipe", {"tags.txt", "/dev/stdout"}, "", 0, ""},
        {"tag file appended to by the console",
         {"tags.txt", "out.txt"},
         "tags.txt",
         O_APPEND,
         SmallTagFile},
    };
    for (const Case& Each : Cases) {
        TempDir Dir;
        WriteFile(Dir / "tags.txt", SmallTagFile);
        WriteFile(Dir / "out.txt", OldOutput);
        Launch Run{ZankCommand(Each.Arguments), Dir.Path};
        if (!Each.Console.empty())
            Run.InChild = [&Each] {
                const int Console =
                    open(Each.Console.c_str(), O_WRONLY | O_CREAT | Each.Flags, 0644);
                dup2(Console, STDOUT_FILENO);
                close(Console);
            };
        const Outcome Result = RunChild(Run);
        EXPECT_EQ(Result.Status, 1) << Each.Label;
        const std::string Console =
            Each.Console.empty() ? Result.Output : ReadFile(Dir / Each.Console);
        EXPECT_EQ(MaskTime(Console), Each.Kept + Refused) << Each.Label;
        if (Each.Console != "tags.txt") {
            EXPECT_EQ(ReadFile(Dir / "tags.txt"), SmallTagFile) << Each.Label;
        }
        if (Each.Console != "out.txt") {
            EXPECT_EQ(ReadFile(Dir / "out.txt"), OldOutput) << Each.Label;
        }
    }
}

// Two runs with one output file: the one that comes second finds the file locked and is
// refused before it could empty it. Here the test itself holds the lock that a run would.
TEST(StreamRun, AnOutputFileThatAnotherRunWritesIsRefused) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", SmallTagFile);
    const std::string Before = "the records of another run\r\n";
    WriteFile(Dir / "out.txt", Before);
    const int Held = open((Dir / "out.txt").c_str(), O_WRONLY);
    ASSERT_EQ(flock(Held, LOCK_EX | LOCK_NB), 0);
    const Outcome Second = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_EQ(Second.Status, 1);
    EXPECT_EQ(MaskTime(Second.Output), StreamBanner + "\r\nFile already open\r\n" + StreamReport);
    EXPECT_EQ(ReadFile(Dir / "out.txt"), Before);
    close(Held);
    const Outcome After = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_EQ(After.Status, 0) << After.Output;
    EXPECT_EQ(ReadFile(Dir / "out.txt"),
              Record("Apple pie") + Record("... hello World") + Record("HELLO WORLD"));
}

TEST(StreamRun, ARunReplacesTheOldOutputAndLeavesTheTagFile) {
    TempDir Dir;
    const std::string Tag = CrLfLines({"Hello", "world"});
    WriteFile(Dir / "tags.txt", Tag);
    WriteFile(Dir / "tags.tx1", "old output that must go");
    const Outcome Run = RunZank({"tags.txt"}, Dir.Path);
    EXPECT_EQ(Run.Status, 0);
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), Tag);
    EXPECT_EQ(ReadFile(Dir / "tags.tx1"), Records({"Hello", "world"}));
    EXPECT_NE(Run.Output.find("Reading TAGS.TXT line: 1  2 "), std::string::npos);
}

TEST(StreamRun, AFullDiskIsReportedOnTheConsoleAndTheReportComesOnce) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt", SmallTagFile);
    const Outcome Run = RunZank({"tags.txt", "/dev/full"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    // The records fit one buffer: the first flush is the closing report's, which fails,
    // and the report starts again.
    EXPECT_EQ(MaskTime(Run.Output),
              StreamBanner + SmallRunRows + "\r\nDisk full\r\n" + StreamReport);
    EXPECT_EQ(ReadFile(Dir / "tags.txt"), SmallTagFile);
    EXPECT_FALSE(FileExists(Dir / "tags.tx1"));
}

// A line of a key of its own (Number up to 9999), the keys in the order of the numbers.
std::string KeyedLine(int Number) {
    std::string Line(1, 'K');
    return Line.append(std::to_string(10000 + Number).substr(1)).append(" line");
}

TEST(StreamRun, AFullDiskWhileWritingEndsThePhase) {
    TempDir Dir;
    const int FirstUnfitting = RecordsInBlock(OutputBlockOf("/dev/full")) + 1;
    std::vector<std::string> Lines;
    for (int Number = 1; Number <= FirstUnfitting + 20; ++Number)
        Lines.push_back(KeyedLine(Number));
    WriteFile(Dir / "tags.txt", CrLfLines(Lines));
    const Outcome Run = RunZank({"tags.txt", "/dev/full"}, Dir.Path);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Occurrences(Run.Output, "\r\nDisk full\r\n"), 1);
    EXPECT_EQ(Occurrences(Run.Output, "ZANK took "), 1);
    // The first record that does not fit the block is read back and shown, but its write
    // fails, and no later key is reached.
    EXPECT_EQ(Occurrences(Run.Output, KeyedLine(FirstUnfitting).substr(0, 8)), 1);
    EXPECT_EQ(Occurrences(Run.Output, KeyedLine(FirstUnfitting + 1).substr(0, 5)), 0);
    const std::size_t Message = Run.Output.find("\r\nDisk full\r\n");
    ASSERT_NE(Message, std::string::npos);
    EXPECT_EQ(MaskTime(Run.Output.substr(Message)), "\r\nDisk full\r\n" + StreamReport);
}

TEST(StreamRun, NoArgumentsShowTheUsageAndEndAtTheFirstPoll) {
    const std::vector<std::vector<std::string>> Commands = {{}, {"/?"}, {" "}};
    for (const auto& Command : Commands) {
        TempDir Dir;
        const Outcome Run = RunZank(Command, Dir.Path);
        EXPECT_EQ(Run.Status, 0);
        EXPECT_EQ(Run.Output, StreamBanner + Usage);
    }
}

TEST(WholeRun, OutputFilesByteForByte) {
    const std::string Long80 = "Long " + std::string(75, 'a');
    const std::string Other81 = "Other" + std::string(75, 'b') + "c";
    struct Case {
        std::string Name;
        std::string TagFile;
        std::string Written;
    };
    const Case Cases[] = {
        {"empty tag file", "", ""},
        {"one line", CrLfLines({"Hello"}), Records({"Hello"})},
        {"exact copies written once", CrLfLines({"Hello there", "Hello there"}),
         Records({"Hello there"})},
        // The key sort reverses the two HELLO lines, so the upper-case one is kept; the copy
        // of "Bye now" with trailing blanks goes too.
        {"case and blank variants written once in the case sorted first",
         CrLfLines({"Bye now", "Hello World", "HELLO WORLD", "Bye now  "}),
         Records({"Bye now", "HELLO WORLD"})},
        {"a marked line and the same line unmarked are both kept",
         CrLfLines({"Hello world", "... Hello world"}),
         Records({"... Hello world", "Hello world"})},
        {"80 and 81 bytes, and a copy that differs only past byte 80",
         CrLfLines({Long80, Other81, Long80 + "zz"}), Records({Long80, Other81.substr(0, 80)})},
        {"empty lines give one record of blanks", CrLfLines({"", "Hello", "", ""}),
         Records({"", "Hello"})},
        {"a z in the key is upper-cased, so zulu sorts before [",
         CrLfLines({"zulu one", "[bracket", "Zulu one"}), Records({"zulu one", "[bracket"})},
        {"1200 equal lines are one piece", Repeated("Same line\r\n", GroupLimit),
         Records({"Same line"})},
        {"1201 equal lines are two pieces", Repeated("Same line\r\n", GroupLimit + 1),
         Records({"Same line", "Same line"})},
        {"a last line without a line end", "Hello\r\nBye", Records({"Bye", "Hello"})},
        {"a byte 26 ends the file", "Hello\r\n\x1aGone\r\n", Records({"Hello"})},
        {"a byte 26 ends the last line", "Hello\r\nBye\x1aRest\r\n", Records({"Bye", "Hello"})},
        {"a lone CR and a byte 0 keep every record its own line",
         "ab\rHello\r\nWo" + std::string(1, '\0') + "rld\r\nZulu\r\n",
         Records({"ab", "Hello", "World", "Zulu"})},
        {"a LF alone ends a line, and LF CR ends one and then an empty one",
         "Hello\nthere\r\nAb\n\rcd\r\n", Records({"", "Ab", "cd", "Hello", "there"})},
        // The key sort moves the second HELLO line ahead of the first.
        {"a tag file of LF lines, with a copy in other case", "Zulu\nHello\nhello\nApple\n",
         Records({"Apple", "hello", "Zulu"})},
        {"CR LF, LF and CR lines mixed", "Zulu\r\nHello\nApple\rBye",
         Records({"Apple", "Bye", "Hello", "Zulu"})},
    };
    for (const Case& Each : Cases) {
        const RunResult Result = RunOn(Each.TagFile);
        EXPECT_EQ(Result.Finished.Status, 0) << Each.Name << "\n" << Result.Finished.Output;
        EXPECT_EQ(Result.Written, Each.Written) << Each.Name;
        EXPECT_EQ(Result.TagFileAfter, Each.TagFile) << Each.Name;
    }
}

// The first pass ends its counter row with the message, and the status row begins on a row
// of its own; the run succeeds with the lines before the byte 26.
TEST(StreamRun, TextAfterAByte26IsLeftOutAndSaidSo) {
    const RunResult Result = RunOn(CrLfLines({"DOS line"}) + "\x1a" + "Unix line\n");
    EXPECT_EQ(Result.Finished.Status, 0);
    const std::string Rows = "Reading TAGS.TXT line: 1 \r\n" + MarkMessage + "\r\nNow processing:";
    EXPECT_NE(Result.Finished.Output.find(Rows), std::string::npos) << Result.Finished.Output;
    EXPECT_EQ(Result.Written, Record("DOS line"));
}

// A tag file of more than 2^31 bytes, nearly all of them bytes 0 (a sparse file), between its
// first and its last line: the bytes 0 are dropped, and the file is sorted like any other. On a
// tmpfs, where there is one, the hole reads without filling the page cache.
TEST(StreamRun, ATagFileOverTwoGigabytesIsSortedLikeAnyOther) {
    const bool HasTmpfs = std::filesystem::is_directory("/dev/shm");
    const TempDir Dir = HasTmpfs ? TempDir("/dev/shm") : TempDir();
    const std::string Tags = Dir / "tags.txt";
    const std::string First = "first line\r\n";
    const std::string Last = "last line\r\n";
    WriteFile(Tags, First);
    std::filesystem::resize_file(Tags, (std::uintmax_t{1} << 31) + 4096);
    std::ofstream(Tags, std::ios::binary | std::ios::app) << Last;
    const Outcome Run = RunZank({"tags.txt", "out.txt"}, Dir.Path);
    EXPECT_EQ(Run.Status, 0) << Run.Output;
    EXPECT_NE(Run.Output.find("Reading TAGS.TXT line: 1  2 \r\nNow processing:"), std::string::npos)
        << Run.Output;
    EXPECT_EQ(ReadFile(Dir / "out.txt"), Records({"first line", "last line"}));
}

std::string LfLines(const std::vector<std::string>& Lines) {
    std::string Joined;
    for (const std::string& Line : Lines)
        Joined += Line + "\n";
    return Joined;
}

// A file saved by a Linux editor: every line ends with a LF alone.
TEST(StreamRun, ATagFileOfLfLinesIsReadLineByLine) {
    std::vector<std::string> Lines = NumberedLines(60);
    const RunResult Result = RunOn(LfLines(Lines));
    EXPECT_EQ(Result.Finished.Status, 0) << Result.Finished.Output;
    EXPECT_NE(Result.Finished.Output.find(" 60 \r\nNow processing:"), std::string::npos);
    // One key, no duplicates and the same letter case throughout: byte order is the order.
    std::sort(Lines.begin(), Lines.end(),
              [](const std::string& a, const std::string& b) { return Record(a) < Record(b); });
    EXPECT_EQ(Result.Written, Records(Lines));
}

TEST(StreamRun, ALfTagFileOverTheCapGivesItsFirstLinesAndSaysSo) {
    const std::vector<std::string> Lines = NumberedLines(30000);
    const RunResult Result = RunOn(LfLines(Lines));
    EXPECT_EQ(Result.Finished.Status, 0);
    const std::string Counted = std::to_string(LineCap) + " \r\n" + CapMessage + "\r\n";
    EXPECT_NE(Result.Finished.Output.find(Counted), std::string::npos);
    const std::vector<std::string> Read(Lines.begin(), Lines.begin() + LineCap);
    EXPECT_TRUE(RecordsIn(Result.Written) == RecordsIn(Records(Read)))
        << "the output is not the first 25,000 lines, once each";
}

// Stream mode shows the fields one after another: each key the key sort moves, then per run
// its key, each line read back, each exchange of the group sort and each line written; a
// field that does not fit the rest of the row starts the next one.
TEST(WholeRun, StatusRowInStreamMode) {
    // The key sort moves APPLE twice and leaves the HELLO lines as d, c, b, a.
    const RunResult Result =
        RunOn(CrLfLines({"Hello c", "Hello d", "Hello a", "Hello b", "Apple"}));
    const std::string Shown = "Now processing:"
                              "APPLEAPPLE"
                              "APPLE"
                              "Apple   "
                              "Apple   "
                              "HELLO"
                              "Hello d Hello c Hello b "
                              "\r\n"
                              "Hello a "
                              "Hello a "
                              "Hello a Hello b Hello c Hello d ";
    const std::size_t Start = Result.Finished.Output.find("Now processing:");
    ASSERT_NE(Start, std::string::npos) << Result.Finished.Output;
    EXPECT_EQ(Result.Finished.Output.substr(Start, Shown.size()), Shown);
    const std::size_t After = Start + Shown.size();
    ASSERT_LT(After, Result.Finished.Output.size());
    EXPECT_EQ(Result.Finished.Output[After], '\r');
    EXPECT_EQ(Result.Written, Records({"Apple", "Hello a", "Hello b", "Hello c", "Hello d"}));
}

} // namespace
} // namespace zank::testing
