/*
 * Exercises the channel functions on real files: which lines come out of given bytes, when output
 * reaches the disk, and which error code each refusal raises. The line tests build tables of bytes
 * and expected lines, some placed around the edge of the reader's block, and read them with AtEnd
 * and NextLine until the end. The other tests open, write and close channels and then look at the
 * file or directory itself. Channels outlive a test's own variables, so a case closes what it
 * opened before the next one uses the same number.
 */
#include "services/files.hpp"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "services/line_reader.hpp"
#include "support/output_blocks.hpp"
#include "support/process.hpp"
#include "support/raised.hpp"
#include "support/tag_lines.hpp"

namespace zank {
namespace {

using testing::EntriesOf;
using testing::OutputBlockOf;
using testing::ReadFile;
using testing::RecordsInBlock;
using testing::WriteFile;

using testing::CodeOf;
using testing::NextLine;

// Works in a fresh directory that is also the current one; every channel is closed after.
class FilesTest : public ::testing::Test {
  protected:
    testing::CurrentTempDir Directory;

    void TearDown() override {
        // A close may raise, for instance when the last flush fails. CodeOf turns that into a
        // code, which is ignored here.
        CodeOf([] { CloseFiles({}); });
    }

    std::string Path(const std::string& Name) const { return Directory / Name; }
};

struct LineCase {
    const char* Label;
    Text Bytes;
    std::vector<Text> Lines;
};

// Tail placed so that its first Before bytes end the first block of the reader, after lines
// of 'p' that fill the rest of the block.
LineCase AtBlockEdge(const char* Label, std::size_t Before, const Text& Tail,
                     const std::vector<Text>& Lines) {
    LineCase Case{Label, "", {}};
    // With Before 3 and the tail "ab\r\ncd", the bytes a, b and CR end the first block and the LF
    // opens the second, so the reader has to remember the CR across two reads.
    testing::AddLinesBeforeBlockEdge(Case.Bytes, Case.Lines, Before);
    Case.Bytes += Tail;
    Case.Lines.insert(Case.Lines.end(), Lines.begin(), Lines.end());
    return Case;
}

// A second block shorter than a line and without a line end, where the buffer still holds the
// first block's LineEnd just past the bytes that the second read gave: that line end is no
// longer the file's, and the last line ends where the file does.
LineCase AfterAStaleLineEnd(const char* Label, char LineEnd) {
    // Before is 0, so the second block is just "xy". After it is read, index 2 of the buffer still
    // holds the byte from index 2 of the first block.
    LineCase Case = AtBlockEdge(Label, 0, "xy", {"xy"});
    // Three filler bytes are replaced by three others, which puts LineEnd at index 2 without
    // moving the block edge.
    Case.Bytes.replace(0, 3, Text("ab") + LineEnd);
    // The first filler line lost three bytes to the new line "ab", so the expected lines change in
    // the same way.
    Case.Lines[0] = Case.Lines[0].substr(3);
    Case.Lines.insert(Case.Lines.begin(), "ab");
    return Case;
}

std::vector<LineCase> BlockEdgeCases() {
    return {
        AfterAStaleLineEnd("a short last block after a stale LF", '\n'),
        AfterAStaleLineEnd("a short last block after a stale CR", '\r'),
        AtBlockEdge("CR LF across the edge of a block", 3, "ab\r\ncd", {"ab", "cd"}),
        AtBlockEdge("CR alone at the end of a block", 3, "ab\rcd", {"ab", "cd"}),
        AtBlockEdge("LF at the end of a block", 3, "ab\ncd", {"ab", "cd"}),
        AtBlockEdge("CR LF ends a block", 4, "ab\r\ncd", {"ab", "cd"}),
        AtBlockEdge("byte 26 opens a block", 4,
                    "ab\r\n\x1a"
                    "cd",
                    {"ab"}),
        AtBlockEdge("byte 0 ends a block", 2, Text("a\0b\r\n", 5), {"ab"}),
        AtBlockEdge("a line across the edge of a block", 10, Text(30, 'x') + "\r\n",
                    {Text(30, 'x')}),
        AtBlockEdge("the longest line across the edge of a block", 100,
                    Text(MaxTextLength, 'x') + "\ny", {Text(MaxTextLength, 'x'), "y"}),
    };
}

std::vector<LineCase> LineCases() {
    // CR LF, a lone CR and a lone LF each end one line, and a byte 0 is dropped. Yet a byte 0
    // between CR and LF still parts them: "ab\r\0\ncd" gives "ab", an empty line and "cd". Byte 26
    // ends the file and adds no empty line after a finished one, so "ab\r\x1a" is a single line.
    std::vector<LineCase> Cases = {
        {"no final line end", "ab\r\ncd", {"ab", "cd"}},
        {"lone CR", "ab\rcd\r\n", {"ab", "cd"}},
        {"a LF alone ends a line", "ab\ncd\r\n", {"ab", "cd"}},
        {"a LF alone ends a line, then a CR alone ends an empty one",
         "ab\n\rcd\r\n",
         {"ab", "", "cd"}},
        {"LF only", "ab\ncd\n\nef", {"ab", "cd", "", "ef"}},
        {"LF, then CR LF ends an empty line", "ab\n\r\n", {"ab", ""}},
        {"a byte 0 between CR and LF: the LF ends an empty line",
         Text("ab\r\0\ncd", 7),
         {"ab", "", "cd"}},
        {"byte 0 after LF", Text("ab\n\0\r\n", 6), {"ab", ""}},
        {"byte 0 inside", Text("a\0b\r\n", 5), {"ab"}},
        {"byte 26 ends the file",
         "ab\r\n\x1a"
         "cd\r\n",
         {"ab"}},
        {"empty file", "", {}},
        {"byte 26 first",
         "\x1a"
         "ab\r\n",
         {}},
        {"CR LF only", "\r\n", {""}},
        {"CR then byte 26", "ab\r\x1a", {"ab"}},
        {"CR CR LF", "\r\r\n", {"", ""}},
        {"LF CR CR LF", "\n\r\r\n", {"", "", ""}},
        {"the longest line and its CR LF", Text(32767, 'x') + "\r\ny", {Text(32767, 'x'), "y"}},
        {"byte 26 after a line of 32766 bytes", Text(32766, 'x') + "\r\n\x1az", {Text(32766, 'x')}},
    };
    for (LineCase& Each : BlockEdgeCases())
        Cases.push_back(std::move(Each));
    return Cases;
}

TEST_F(FilesTest, ReadLineFollowsTheLineRules) {
    for (const LineCase& Each : LineCases()) {
        WriteFile(Path("tags.txt"), Each.Bytes);
        OpenFile("tags.txt", 1, FileMode::LineInput);
        std::vector<Text> Lines;
        // AtEnd has to be asked before each read, because reading past the last line raises
        // instead of giving an empty line.
        while (!AtEnd(1))
            Lines.push_back(NextLine(1));
        EXPECT_EQ(Lines, Each.Lines) << Each.Label;
        EXPECT_EQ(CodeOf([] { NextLine(1); }), Fault::InputPastEndOfFile) << Each.Label;
        // Channel 1 must be free again, or the next case's OpenFile would be refused.
        CloseFiles({1});
    }
}

// Each byte that a line rule touches, at every place of a line whose other bytes are low
// bytes that no rule touches and high bytes: the scan takes eight bytes at a time where it
// can and must stop at exactly that byte.
TEST_F(FilesTest, EveryLineRuleByteAtEveryPlace) {
    // The filler holds direct neighbours of the rule bytes 0, 10, 13 and 26, such as 9, 11, 12,
    // 14, 25 and 27, so a scan that matches too broadly stops early. Its length of 13 shifts these
    // bytes against groups of eight from one repetition to the next.
    const Text Filler = "a\x01\x09\x0b\x0c\x0e\x19\x1b\x1f\x80\xff z";
    Text Plain;
    while (Plain.size() < 40)
        Plain += Filler;
    // Forty bytes are five groups of eight, so the rule byte visits each place of a group several
    // times.
    Plain.resize(40);
    // At stays below the size, so Tail is never empty and a line end always leaves two lines. At 0
    // the first of them is empty.
    for (std::size_t At = 0; At < Plain.size(); ++At) {
        const Text Head = Plain.substr(0, At);
        const Text Tail = Plain.substr(At);
        struct Case {
            char Byte;
            std::vector<Text> Lines;
        };
        const Case Cases[] = {
            {'\0', {Head + Tail}},
            {'\n', {Head, Tail}},
            {'\r', {Head, Tail}},
            // A file that begins with the mark holds no line at all.
            {'\x1a', At == 0 ? std::vector<Text>{} : std::vector<Text>{Head}},
        };
        for (const Case& Each : Cases) {
            const Text Bytes = Head + Text(1, Each.Byte) + Tail;
            WriteFile(Path("tags.txt"), Bytes + "\r\n");
            OpenFile("tags.txt", 1, FileMode::LineInput);
            std::vector<Text> Lines;
            while (!AtEnd(1))
                Lines.push_back(NextLine(1));
            CloseFiles({1});
            EXPECT_EQ(Lines, Each.Lines) << "byte " << int(Each.Byte) << " at " << At;
        }
    }
}

// The mark ends the file either way; whether it left text out is told by the bytes after it,
// as far as MarkLookAhead reaches, wherever the mark stands in the reader's block.
TEST_F(FilesTest, TextAfterTheMarkIsToldFromPadding) {
    const Text Mark(1, '\x1a');
    // CR, LF, byte 0 and another byte 26 count as padding after the mark; a blank already counts
    // as text.
    const Text Padding = Text("\r\n\0", 3) + Mark;
    const auto AtEdge = [](std::size_t Before, const Text& Tail) {
        return AtBlockEdge("", Before, Tail, {}).Bytes;
    };
    struct Case {
        const char* Label;
        Text Bytes;
        bool LeftOut;
    };
    // MarkLookAhead counts the bytes after the mark. With MarkLookAhead - 1 bytes of padding, the
    // x is the last byte looked at and is told; with one more it lies just outside and is not.
    // Where the mark ends a block, the answer depends on bytes that the reader has yet to fetch.
    const Case Cases[] = {
        {"no mark", "ab\r\ncd", false},
        {"the mark is the last byte", "ab\r\n" + Mark, false},
        {"padding after the mark", "ab\r\n" + Mark + Padding + Padding, false},
        {"a line after the mark", "ab\r\n" + Mark + "cd\r\n", true},
        {"a blank after padding", "ab\r\n" + Mark + Padding + " ", true},
        {"the mark first", Mark + "ab", true},
        {"the mark in the last line", "ab" + Mark + "cd", true},
        {"text at the last byte looked at", "ab\r\n" + Mark + Text(MarkLookAhead - 1, '\0') + "x",
         true},
        {"text beyond the bytes looked at", "ab\r\n" + Mark + Text(MarkLookAhead, '\0') + "x",
         false},
        {"the mark ends a block, text opens the next", AtEdge(1, Mark + "cd"), true},
        {"the mark ends a block, padding follows", AtEdge(1, Mark + Padding), false},
        {"the mark opens a block, text at the last byte looked at",
         AtEdge(0, Mark + Text(MarkLookAhead - 1, '\n') + "x"), true},
        {"the mark opens a block, text beyond the bytes looked at",
         AtEdge(0, Mark + Text(MarkLookAhead, '\n') + "x"), false},
    };
    for (const Case& Each : Cases) {
        WriteFile(Path("tags.txt"), Each.Bytes);
        OpenFile("tags.txt", 1, FileMode::LineInput);
        while (!AtEnd(1))
            NextLine(1);
        EXPECT_EQ(TextAfterMark(1), Each.LeftOut) << Each.Label;
        // Looking past the mark must not move the channel on: it is still at its end, and the text
        // found there cannot be read as a line.
        EXPECT_TRUE(AtEnd(1)) << Each.Label;
        EXPECT_EQ(CodeOf([] { NextLine(1); }), Fault::InputPastEndOfFile) << Each.Label;
        CloseFiles({1});
    }
}

TEST_F(FilesTest, LinesUpToTheLongestTextAreRead) {
    // The first line has exactly the longest length and is read whole; the second is one byte
    // longer and raises an error instead of being cut.
    WriteFile(Path("tags.txt"), Text(MaxTextLength, 'a') + "\r\n" + Text(MaxTextLength + 1, 'b'));
    OpenFile("tags.txt", 1, FileMode::LineInput);
    EXPECT_EQ(NextLine(1).size(), static_cast<std::size_t>(MaxTextLength));
    EXPECT_EQ(CodeOf([] { NextLine(1); }), Fault::IllegalFunctionCall);
}

TEST_F(FilesTest, WriteLineAddsTheBytesUnchangedAndCrLf) {
    Text Line(80, 'x');
    // Bytes 0 and 26 have a meaning only in reading. In output they are plain data, and the 26
    // does not end the line.
    Line[3] = '\0';
    Line[4] = '\x1a';
    OpenFile("out.txt", 2, FileMode::LineOutput);
    WriteLine(2, Line);
    CloseFiles({2});
    EXPECT_EQ(ReadFile(Path("out.txt")), Line + "\r\n");
}

// The first flush comes with the byte after the first block of the output's file system.
TEST_F(FilesTest, AnExistingOutputFileIsEmptiedAtTheFirstFlush) {
    const Text Old = "old content\r\n";
    WriteFile(Path("out.txt"), Old);
    OpenFile("out.txt", 2, FileMode::LineOutput);
    // The size of the output buffer depends on the file system, so the number of records that fit
    // is computed and not fixed.
    const std::size_t Block = OutputBlockOf(Path("out.txt"));
    const Text Record = Text(80, 'r') + "\r\n";
    // A record is 82 bytes with its CR LF. If the block were 4096 bytes, 49 records (4018 bytes)
    // would fit and the file would keep its old content.
    for (int Count = 0; Count < RecordsInBlock(Block); ++Count)
        WriteLine(2, Text(80, 'r'));
    EXPECT_EQ(ReadFile(Path("out.txt")), Old);
    // In that example this record brings the total to 4100 bytes: the first 4096 are written,
    // splitting the record, and the last 4 wait for the close.
    WriteLine(2, Text(80, 'r'));
    Text Written;
    for (int Count = 0; Count <= RecordsInBlock(Block); ++Count)
        Written += Record;
    EXPECT_EQ(ReadFile(Path("out.txt")), Written.substr(0, Block));
    CloseFiles({2});
    EXPECT_EQ(ReadFile(Path("out.txt")), Written);

    // With nothing written there is no flush to empty the file, so closing the channel has to do
    // it.
    OpenFile("out.txt", 2, FileMode::LineOutput);
    CloseFiles({});
    EXPECT_EQ(ReadFile(Path("out.txt")), "");
}

TEST_F(FilesTest, OnlyAMissingOutputFileIsCreated) {
    OpenFile("new.txt", 2, FileMode::LineOutput);
    EXPECT_EQ(CodeOf([] { OpenFile("read.txt", 3, FileMode::LineInput); }), Fault::FileNotFound);
    // The output file exists as soon as it is opened, before anything is written to it, while the
    // failed input opening leaves no file behind.
    EXPECT_EQ(EntriesOf(Directory.Path), std::vector<std::string>{"new.txt"});
}

TEST_F(FilesTest, ANameIsOpenedInItsCanonicalForm) {
    std::filesystem::create_directory(Path("sub"));
    WriteFile(Path("sub/tags.txt"), "in sub\r\n");
    OpenFile("sub\\tags.txt", 1, FileMode::LineInput);
    EXPECT_EQ(NextLine(1), "in sub");
}

TEST_F(FilesTest, BadNamesAndUnusableFilesAreRefused) {
    std::filesystem::create_directory(Path("sub"));
    WriteFile(Path("tags.txt"), "ab\r\n");
    // This makes 4200 bytes, more than the 4096 that Linux allows for a path. The expected code is
    // that of a bad name, not of a missing directory.
    std::string Deep;
    for (int Count = 0; Count < 2100; ++Count)
        Deep += "d/";
    // Forty steps up must be more than the depth of the current directory, so that the climb
    // really passes the root.
    std::string AboveTheRoot = "nodir/";
    for (int Count = 0; Count < 40; ++Count)
        AboveTheRoot += "../";
    struct Case {
        std::string Name;
        FileMode Mode;
        ErrorCode Code;
    };
    // A single letter before a colon is taken as a drive and gives DeviceUnavailable, while "ab:c"
    // is just a bad name. A file used as a directory counts as a path not found, and the name of
    // 300 bytes exceeds the 255 that Linux file systems commonly allow for one component.
    std::vector<Case> Cases = {
        {"ta*gs.txt", FileMode::LineInput, Fault::BadFileName},
        {"tags?.txt", FileMode::LineOutput, Fault::BadFileName},
        {"a+b", FileMode::LineOutput, Fault::BadFileName},
        {"ab:c", FileMode::LineOutput, Fault::BadFileName},
        {"tab\there", FileMode::LineInput, Fault::BadFileName},
        {"C:tags.txt", FileMode::LineInput, Fault::DeviceUnavailable},
        {"c:\\tags.txt", FileMode::LineOutput, Fault::DeviceUnavailable},
        {"nodir/tags.txt", FileMode::LineInput, Fault::PathNotFound},
        {"nodir/tags.txt", FileMode::LineOutput, Fault::PathNotFound},
        {"tags.txt/x", FileMode::LineInput, Fault::PathNotFound},
        {"tags.txt/", FileMode::LineOutput, Fault::PathNotFound},
        {"missing.txt", FileMode::LineInput, Fault::FileNotFound},
        {"sub", FileMode::LineInput, Fault::PathFileAccessError},
        {"sub", FileMode::LineOutput, Fault::PathFileAccessError},
        {Text(300, 'a'), FileMode::LineInput, Fault::BadFileName},
        {Deep + "x", FileMode::LineOutput, Fault::BadFileName},
        // ".." climbs as the kernel climbs: never above the root, a directory.
        {"/..", FileMode::LineInput, Fault::PathFileAccessError},
        {"sub/../../../../../../../../../../../../../../../../../../../../..", FileMode::LineInput,
         Fault::PathFileAccessError},
        // Through a directory that does not exist, the components alone climb, and not past
        // the root.
        {AboveTheRoot + "x", FileMode::LineInput, Fault::BadFileName},
        {"", FileMode::LineInput, Fault::BadFileNameOrNumber},
    };
    // Every refused byte and control bytes, in an output name that would be created.
    for (const char Refused : Text("*?\"+,:;<=>[]|\x01\x1f\0", 16))
        Cases.push_back({"ab" + Text(1, Refused) + "c", FileMode::LineOutput, Fault::BadFileName});
    // Listed after the setup, so that the comparison at the end shows whether a refused output
    // name was created all the same.
    const std::vector<std::string> Before = EntriesOf(Directory.Path);
    // Channel 1 is used throughout without a close in between, so a refused opening has to leave
    // it free for the next case.
    for (const Case& Each : Cases)
        EXPECT_EQ(CodeOf([&] { OpenFile(Each.Name, 1, Each.Mode); }), Each.Code) << Each.Name;
    EXPECT_EQ(EntriesOf(Directory.Path), Before);
}

TEST_F(FilesTest, ChannelNumbersAndModesAreChecked) {
    WriteFile(Path("tags.txt"), "ab\r\n");
    EXPECT_EQ(CodeOf([] { OpenFile("tags.txt", 0, FileMode::LineInput); }),
              Fault::BadFileNameOrNumber);
    EXPECT_EQ(CodeOf([] { OpenFile("tags.txt", 256, FileMode::LineInput); }),
              Fault::BadFileNameOrNumber);
    // Both the name and the number are bad here; the code shows that the number is checked first.
    EXPECT_EQ(CodeOf([] { OpenFile("ta*gs", 256, FileMode::LineInput); }),
              Fault::BadFileNameOrNumber);
    OpenFile("tags.txt", 1, FileMode::LineInput);
    // It is the channel that is in use, not the file: other.txt is not open anywhere.
    EXPECT_EQ(CodeOf([] { OpenFile("other.txt", 1, FileMode::LineOutput); }),
              Fault::FileAlreadyOpen);
    OpenFile("out.txt", 2, FileMode::LineOutput);
    struct Case {
        const char* Label;
        std::function<void()> Operation;
        ErrorCode Code;
    };
    // Reading from an output channel counts as reading past the end, whereas the other two uses of
    // a channel in the wrong mode raise BadFileMode.
    const Case Cases[] = {
        {"ReadLine on output", [] { NextLine(2); }, Fault::InputPastEndOfFile},
        {"WriteLine on input", [] { WriteLine(1, "x"); }, Fault::BadFileMode},
        {"AtEnd on output", [] { AtEnd(2); }, Fault::BadFileMode},
        {"ReadLine on a closed channel", [] { NextLine(4); }, Fault::BadFileNameOrNumber},
        {"AtEnd on channel 0", [] { AtEnd(0); }, Fault::BadFileNameOrNumber},
        {"WriteLine on channel 300", [] { WriteLine(300, "x"); }, Fault::BadFileNameOrNumber},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(CodeOf(Each.Operation), Each.Code) << Each.Label;
    // Closing a channel that is not open, or a number out of range, is no error, and the open
    // channel in the same list is still closed.
    CloseFiles({1, 4, 0, 999});
    EXPECT_EQ(CodeOf([] { AtEnd(1); }), Fault::BadFileNameOrNumber);
}

TEST_F(FilesTest, AnOutputFileThatIsAnOpenFileIsRefused) {
    const Text Tag = testing::CrLfLines({"first tag", "second tag"});
    WriteFile(Path("tags.txt"), Tag);
    std::filesystem::create_directory(Path("sub"));
    std::filesystem::create_symlink("tags.txt", Path("link.txt"));
    // A hard link is a second name of equal standing for the same file, so no resolving of names
    // reveals it; the files themselves have to be compared.
    std::filesystem::create_hard_link(Path("tags.txt"), Path("hard.txt"));
    OpenFile("tags.txt", 1, FileMode::LineInput);
    const std::vector<std::string> Before = EntriesOf(Directory.Path);
    const std::string Names[] = {
        "tags.txt",          "./tags.txt", Path("tags.txt"), "sub/../tags.txt",
        "sub\\..\\tags.txt", "link.txt",   "hard.txt",       ".//tags.txt",
    };
    for (const std::string& Name : Names) {
        EXPECT_EQ(CodeOf([&] { OpenFile(Name, 2, FileMode::LineOutput); }), Fault::FileAlreadyOpen)
            << Name;
        // The refused opening must not leave channel 2 half open.
        EXPECT_EQ(CodeOf([] { WriteLine(2, "x"); }), Fault::BadFileNameOrNumber) << Name;
    }
    CloseFiles({});
    EXPECT_EQ(ReadFile(Path("tags.txt")), Tag);
    EXPECT_EQ(EntriesOf(Directory.Path), Before);

    // The rule also holds the other way round: a file open for output cannot be opened for input.
    // Two input channels may share one file, as the last two openings show.
    OpenFile("out.txt", 2, FileMode::LineOutput);
    EXPECT_EQ(CodeOf([] { OpenFile("./out.txt", 1, FileMode::LineInput); }),
              Fault::FileAlreadyOpen);
    OpenFile("tags.txt", 1, FileMode::LineInput);
    OpenFile("tags.txt", 3, FileMode::LineInput);
}

// An output file is locked from its opening to its closing, so that no second run writes it
// meanwhile; one that another holds locked is refused before anything is emptied.
TEST_F(FilesTest, AnOutputFileIsLockedWhileItsChannelIsOpen) {
    WriteFile(Path("out.txt"), "old\r\n");
    // A separate open gives its own open file description, and flock locks belong to that, so this
    // descriptor competes with the channel as another process would.
    const int Other = open(Path("out.txt").c_str(), O_WRONLY);
    OpenFile("out.txt", 2, FileMode::LineOutput);
    EXPECT_NE(flock(Other, LOCK_EX | LOCK_NB), 0);
    CloseFiles({2});
    // Succeeds only because the close released the channel's lock; from here on Other holds it.
    ASSERT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0);
    // Closing the unwritten output emptied the file, so it needs content again to show that the
    // refusal leaves it alone. flock is advisory and does not stop this write.
    WriteFile(Path("out.txt"), "old\r\n");
    EXPECT_EQ(CodeOf([] { OpenFile("out.txt", 2, FileMode::LineOutput); }), Fault::FileAlreadyOpen);
    EXPECT_EQ(CodeOf([] { WriteLine(2, "x"); }), Fault::BadFileNameOrNumber);
    EXPECT_EQ(ReadFile(Path("out.txt")), "old\r\n");
    close(Other);
}

TEST_F(FilesTest, AFullDiskClosesTheChannelBeforeTheFailure) {
    WriteFile(Path("tags.txt"), "ab\r\n");
    OpenFile("tags.txt", 1, FileMode::LineInput);
    // On Linux each write to /dev/full fails with ENOSPC, as on a disk without space.
    OpenFile("/dev/full", 2, FileMode::LineOutput);
    // These records only fill the buffer, so no error can show yet; the record after them forces
    // the first write.
    for (int Count = 0; Count < RecordsInBlock(OutputBlockOf("/dev/full")); ++Count)
        WriteLine(2, Text(80, 'r'));
    EXPECT_EQ(CodeOf([] { WriteLine(2, Text(80, 'r')); }), Fault::DiskFull);
    EXPECT_EQ(CodeOf([] { WriteLine(2, "x"); }), Fault::BadFileNameOrNumber);
    // The failure closed channel 2 and dropped its bytes. Were they still pending, this close
    // would try to write them and raise DiskFull again.
    EXPECT_EQ(CodeOf([] { CloseFiles({}); }), 0);
    EXPECT_EQ(CodeOf([] { AtEnd(1); }), Fault::BadFileNameOrNumber);

    OpenFile("/dev/full", 2, FileMode::LineOutput);
    // This line stays in the buffer, so the error first appears when the channel is closed. Even
    // then the channel ends up closed, and the second close has nothing left to write.
    WriteLine(2, "short");
    EXPECT_EQ(CodeOf([] { CloseFiles({2}); }), Fault::DiskFull);
    EXPECT_EQ(CodeOf([] { CloseFiles({}); }), 0);
}

} // namespace
} // namespace zank
