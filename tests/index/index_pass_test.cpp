/*
 * Runs the index pass over small tag files and compares the tables and the console text it leaves
 * with expected values. Most tests go through Index, which writes the bytes, opens them on
 * TagChannel, runs the pass and takes the console output; the checks then read Tables and Console,
 * which hold the latest run only. ExpectLines computes its expected keys with SortKeyOf, so the
 * test of SortKeyOf against literal keys is what anchors them.
 */
#include "index/index_pass.hpp"

#include <gtest/gtest.h>

#include "console/console.hpp"
#include "services/files.hpp"
#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/tables.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using namespace std::string_literals;
using testing::CapMessage;
using testing::CrLfLines;
using testing::MakeTables;
using testing::MarkMessage;
using testing::StoredLine;
using testing::TempDir;
using testing::WriteFile;

// Indexes Bytes as the tag file TAGS.TXT, with the console writing to a stream.
class IndexPassTest : public ::testing::Test {
  protected:
    TempDir Directory;
    RunTables Tables;
    Text Console;

    void TearDown() override {
        // Closing can raise a Failure of its own; it is dropped here so that it does not add to
        // the result of the test.
        try {
            CloseFiles({});
        } catch (const Failure&) {
        }
    }

    void Index(const Text& Bytes) {
        // A run that raised would leave TagChannel open, and opening a channel in use is refused.
        CloseFiles({});
        // Fresh tables keep lines of an earlier, longer run from showing beyond the last line of
        // this one.
        Tables = MakeTables();
        const std::string Path = Directory / "tags.txt";
        WriteFile(Path, Bytes);
        OpenFile(Path, TagChannel, FileMode::LineInput);
        IndexTagFile(Tables, "TAGS.TXT");
        CloseFiles({TagChannel});
        Console = testing::TakeStreamOutput();
    }

    // Each line's key and kept bytes, and nothing stored beyond the last line.
    void ExpectLines(const std::vector<Text>& Lines, const char* Label) const {
        // This has to be an ASSERT: the loop below takes its bound from LineCount and indexes
        // Lines with it.
        ASSERT_EQ(Tables.LineCount, static_cast<std::int16_t>(Lines.size())) << Label;
        for (int Line = 1; Line <= Tables.LineCount; ++Line) {
            EXPECT_EQ(Tables.KeyTable[Line].View(), SortKeyOf(Lines[Line - 1]).View())
                << Label << ", line " << Line;
            EXPECT_EQ(FromFixed(Tables.LineTable[Line]), StoredLine(Lines[Line - 1]))
                << Label << ", line " << Line;
        }
        // Lines are stored from slot 1. Five zero bytes mean an untouched slot, which differs from
        // the key of an empty line, five blanks.
        EXPECT_EQ(FromFixed(Tables.KeyTable[0]), Text(5, '\0')) << Label;
        EXPECT_EQ(FromFixed(Tables.KeyTable[Tables.LineCount + 1]), Text(5, '\0')) << Label;
    }
};

TEST(SortKeyOf, FiveUpperCaseCharactersAfterAnyPrefixMark) {
    struct Case {
        Text Line;
        Text Key;
    };
    // The mark is three dots and a blank, dropped once and only when complete: "...hello" keeps
    // its dots, while "...  x" loses four bytes and keeps its second blank, giving " X   ". Short
    // keys are filled with blanks, and the byte \xe9 passes unchanged.
    const Case Cases[] = {
        {"Hello world", "HELLO"}, {"... hello world", "HELLO"}, {"...hello", "...HE"},
        {"... ", "     "},        {"...  x", " X   "},          {"", "     "},
        {"abc", "ABC  "},         {"1234567", "12345"},         {"\xe9t\xe9 x", "\xe9T\xe9 X"},
        {"..", "..   "},          {"... ab", "AB   "},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(FromFixed(SortKeyOf(Each.Line)), Each.Key) << Each.Line;
    for (char Letter = 'a'; Letter <= 'z'; ++Letter)
        EXPECT_EQ(FromFixed(SortKeyOf(Text(5, Letter))), Text(5, Letter - 'a' + 'A')) << Letter;
}

TEST_F(IndexPassTest, EachLineIsKeptAsItWasRead) {
    struct Case {
        const char* Label;
        Text Bytes;
        std::vector<Text> Lines;
    };
    // In the mixed case the CR after "... second" ends that line, then CR LF, LF and CR each end
    // an empty one, which makes three empty lines before "fourth". The s suffix keeps the bytes
    // that follow a byte 0 in the literal.
    const Case Cases[] = {
        {"CR LF lines", CrLfLines({"ab", "", "cde"}), {"ab", "", "cde"}},
        {"lone CR", "ab\rcd\r\nef\r\n", {"ab", "cd", "ef"}},
        {"byte 0", "a\0b\r\ncd\r\nef"s, {"ab", "cd", "ef"}},
        {"a LF alone and a CR alone each end a line", "ab\n\rc\r\nd", {"ab", "", "c", "d"}},
        {"LF only", "ab\ncde\n\n", {"ab", "cde", ""}},
        {"no final line end", "abc", {"abc"}},
        {"byte 26 ends the pass",
         "ab\r\n\x1a"
         "cd\r\n",
         {"ab"}},
        {"empty", "", {}},
        {"mixed line ends, prefix marks and bytes 0",
         "First line\r\n... second\r\r\n\n\rfou\0rth\nfif\0\0th"s,
         {"First line", "... second", "", "", "", "fourth", "fifth"}},
    };
    for (const Case& Each : Cases) {
        Index(Each.Bytes);
        ExpectLines(Each.Lines, Each.Label);
    }
}

TEST_F(IndexPassTest, TheFirstEightyBytesOfEachLineAreKeptBlankFilled) {
    const Text Long = "Long " + Text(195, 'x');
    // The lines have 79, 80, 81, 200 and 4 bytes, and end in CR LF, LF, CR, CR LF and byte 26.
    // What is cut off a long line must not turn up as a line of its own, so the count stays 5.
    Index(Text(79, 'a') + "\r\n" + Text(80, 'b') + "\n" + Text(81, 'c') + "\r" + Long +
          "\r\nlast\x1a" + Text(90, 'd'));
    const std::vector<Text> Kept = {Text(79, 'a') + " ", Text(80, 'b'), Text(80, 'c'),
                                    Long.substr(0, 80), "last" + Text(76, ' ')};
    ASSERT_EQ(Tables.LineCount, 5);
    for (int Line = 1; Line <= Tables.LineCount; ++Line)
        EXPECT_EQ(FromFixed(Tables.LineTable[Line]), Kept[Line - 1]) << Line;
    // Slots 0 and 6 surround the five lines; zero bytes there show that no long line ran over into
    // a neighbour.
    EXPECT_EQ(FromFixed(Tables.LineTable[0]), Text(80, '\0'));
    EXPECT_EQ(FromFixed(Tables.LineTable[6]), Text(80, '\0'));
}

// The tag file's size when it was opened bounds its lines only while it does not grow: a file
// that another program writes on is read as far as it goes.
TEST_F(IndexPassTest, ATagFileThatGrowsAfterItIsOpenedIsReadWhole) {
    std::vector<Text> Lines = {"one", "two"};
    const std::string Path = Directory / "tags.txt";
    WriteFile(Path, CrLfLines(Lines));
    Tables = MakeTables();
    // The file holds 10 bytes at this point. The other 2000 lines are written only after the
    // opening, so a bound taken from the size now would be far too small.
    OpenFile(Path, TagChannel, FileMode::LineInput);
    for (int Number = 1; Number <= 2000; ++Number)
        Lines.push_back("line " + std::to_string(Number) + " written after the opening");
    WriteFile(Path, CrLfLines(Lines));
    IndexTagFile(Tables, "TAGS.TXT");
    CloseFiles({TagChannel});
    ExpectLines(Lines, "grown");
}

TEST_F(IndexPassTest, TheCountIsRewrittenAfterEveryLine) {
    Index(CrLfLines({"one", "two", "three"}));
    // Each count is written with a blank on both sides, hence two blanks between numbers. On a
    // stream the counts follow one another, and the name shown is the one passed to IndexTagFile,
    // not the path.
    EXPECT_EQ(Console, "Reading TAGS.TXT line: 1  2  3 ");
    EXPECT_EQ(Tables.LineCount, 3);
    EXPECT_EQ(FromFixed(Tables.KeyTable[3]), "THREE");

    Index("");
    // Without a line no count is written at all, not even a 0.
    EXPECT_EQ(Console, "Reading TAGS.TXT line:");
    EXPECT_EQ(Tables.LineCount, 0);
}

Text ManyLines(int Count) {
    Text Bytes;
    for (int Line = 1; Line <= Count; ++Line)
        Bytes += "tag " + std::to_string(Line) + "\r\n";
    return Bytes;
}

// The cap and a byte 26 each leave the rest of the file out, and the user is told so; a byte 26
// followed by padding only leaves nothing out, and when the cap ends the pass, only the cap
// is told.
TEST_F(IndexPassTest, WhatTheCapOrAByte26LeftOutIsReported) {
    struct Case {
        const char* Label;
        Text Bytes;
        int Lines;
        const std::string* Message; // nullptr: none
    };
    const Text Mark(1, '\x1a');
    // A file of exactly LineCap lines loses nothing to the cap, so a byte 26 with text after it is
    // what gets reported. With one line more the pass stops at the cap and never reaches the byte
    // 26.
    const Case Cases[] = {
        {"one line over the cap", ManyLines(LineCap + 1), LineCap, &CapMessage},
        {"as many lines as the cap", ManyLines(LineCap), LineCap, nullptr},
        {"as many lines as the cap, a byte 26 and more", ManyLines(LineCap) + Mark + "more\r\n",
         LineCap, &MarkMessage},
        {"more lines than the cap, a byte 26 and more", ManyLines(LineCap + 1) + Mark + "more\r\n",
         LineCap, &CapMessage},
        {"two lines, a byte 26 and more", ManyLines(2) + Mark + "more", 2, &MarkMessage},
        {"two lines, a byte 26 and padding", ManyLines(2) + Mark + Text("\r\n\0", 3) + Mark, 2,
         nullptr},
    };
    for (const Case& Each : Cases) {
        Index(Each.Bytes);
        const Text Last = std::to_string(Each.Lines);
        EXPECT_EQ(Tables.LineCount, Each.Lines) << Each.Label;
        // The last slot in use must hold the line of that number, which shows that the cap drops
        // lines from the end.
        EXPECT_EQ(FromFixed(Tables.LineTable[Each.Lines]), StoredLine("tag " + Last)) << Each.Label;
        // For two lines and a byte 26 this is "2 ", CR LF and the message. Without a message the
        // console has to end right after the last count and its blank.
        const Text Tail = Last + " " + (Each.Message ? "\r\n" + *Each.Message : Text());
        EXPECT_EQ(Console.substr(Console.size() - Tail.size()), Tail) << Each.Label;
    }
}

} // namespace
} // namespace zank
