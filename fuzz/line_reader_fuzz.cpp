// Reads arbitrary bytes line by line and checks every line, and what a byte 26 left out,
// against what is worked out independently, also astride the edge of the reader's first block.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "services/files.hpp"
#include "services/line_reader.hpp"
#include "support.hpp"
#include "support/tag_lines.hpp"

namespace zank::fuzzing {
namespace {

using testing::AddLinesBeforeBlockEdge;
using testing::NextLine;

constexpr int LineChannel = 1;

// A tag file, the lines that a reader must hand out of it, and whether a byte 26 left text out.
struct TagFile {
    Text Bytes;
    std::vector<Text> Lines;
    bool TextAfterMark = false;
};

// The input as the tag file; one of odd length stands behind plain lines that make its middle
// byte the first of the reader's second block, so that every line rule meets a block's edge.
TagFile TagFileOf(TextView Input) {
    TagFile File;
    const std::size_t Before = Input.size() / 2;
    if (Input.size() % 2 == 1 && Before < InputBlockSize)
        AddLinesBeforeBlockEdge(File.Bytes, File.Lines, Before);
    for (Text& Line : ExpectedLines(Input, SIZE_MAX))
        File.Lines.push_back(std::move(Line));
    File.Bytes += Input;
    File.TextAfterMark = ExpectedTextAfterMark(Input);
    return File;
}

void ReadEveryLine(const TagFile& File) {
    for (const Text& Line : File.Lines) {
        Check(!AtEnd(LineChannel), "AtEnd is true before the last line");
        if (Line.size() > MaxTextLength) {
            Check(CodeOf([] { NextLine(LineChannel); }) == Fault::IllegalFunctionCall,
                  "a line over the text limit does not raise IllegalFunctionCall");
            return;
        }
        Check(NextLine(LineChannel) == Line, "ReadLine gave another line");
    }
    Check(AtEnd(LineChannel), "AtEnd is false after the last line");
    Check(TextAfterMark(LineChannel) == File.TextAfterMark,
          "TextAfterMark tells text after the byte 26 from padding wrongly");
    Check(CodeOf([] { NextLine(LineChannel); }) == Fault::InputPastEndOfFile,
          "ReadLine after the end does not raise InputPastEndOfFile");
}

} // namespace
} // namespace zank::fuzzing

using namespace zank;
using namespace zank::fuzzing;

extern "C" int LLVMFuzzerInitialize(int* ArgumentCount, char*** Arguments) {
    EnterScratchDirectory(ArgumentCount, Arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const TagFile File = TagFileOf(TextView(reinterpret_cast<const char*>(Data), Size));
    WriteFile("tag.txt", File.Bytes);
    OpenFile("tag.txt", LineChannel, FileMode::LineInput);
    ReadEveryLine(File);
    CloseFiles({});
    return 0;
}
