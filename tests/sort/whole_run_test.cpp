#include <gtest/gtest.h>

#include "support/process.hpp"

namespace zank::testing {
namespace {

// One output record: the line's first 80 bytes, blank-filled, and CR LF.
std::string Record(const std::string& Line) {
    std::string Kept = Line.substr(0, 80);
    return Kept + std::string(80 - Kept.size(), ' ') + "\r\n";
}

std::string Records(const std::vector<std::string>& Lines) {
    std::string Joined;
    for (const std::string& Line : Lines)
        Joined += Record(Line);
    return Joined;
}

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
        {"1201 equal lines are two pieces", Repeated("Same line\r\n", 1201),
         Records({"Same line", "Same line"})},
        {"a last line without a line end", "Hello\r\nBye", Records({"Bye", "Hello"})},
        {"a byte 26 ends the file", "Hello\r\n\x1aGone\r\n", Records({"Hello"})},
        {"a byte 26 ends the last line", "Hello\r\nBye\x1aRest\r\n", Records({"Bye", "Hello"})},
        {"a lone CR and a byte 0 keep every record its own line",
         "ab\rHello\r\nWo" + std::string(1, '\0') + "rld\r\nZulu\r\n",
         Records({"ab", "Hello", "World", "Zulu"})},
        {"a line feed and LF CR stay in the line", "Hello\nthere\r\nAb\n\rcd\r\n",
         Records({"Ab\n\rcd", "Hello\nthere"})},
    };
    for (const Case& Each : Cases) {
        const RunResult Result = RunOn(Each.TagFile);
        EXPECT_EQ(Result.Finished.Status, 0) << Each.Name << "\n" << Result.Finished.Output;
        EXPECT_EQ(Result.Written, Each.Written) << Each.Name;
        EXPECT_EQ(Result.TagFileAfter, Each.TagFile) << Each.Name;
    }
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
    if (After < Result.Finished.Output.size()) {
        EXPECT_EQ(Result.Finished.Output[After], '\r');
    }
    EXPECT_EQ(Result.Written, Records({"Apple", "Hello a", "Hello b", "Hello c", "Hello d"}));
}

} // namespace
} // namespace zank::testing
