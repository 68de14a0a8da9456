// Reads arbitrary bytes line by line and checks every line, every count of consumed bytes and
// every read-back at a line's position against lines worked out independently.
#include <cstdint>
#include <string>

#include "services/files.hpp"
#include "support.hpp"

namespace zank::fuzzing {
namespace {

constexpr int LineChannel = 1;
constexpr int PositionChannel = 2;

void CheckReadBack(TextView Bytes, const ExpectedLine& Line) {
    const std::int32_t Position = Line.Start + 1;
    Check(ReadLineAt(PositionChannel, Position, 80) == TextView(Line.Bytes).substr(0, 80),
          "ReadLineAt of 80 bytes differs from the line");
    Check(ReadLineAt(PositionChannel, Position, MaxTextLength) == Line.Bytes,
          "ReadLineAt of the whole line differs from the line");
    Text Buffer(82, ' ');
    ReadAt(PositionChannel, Position, Buffer);
    Text Wanted(Bytes.substr(Line.Start, 82));
    Wanted.resize(82, '\0');
    Check(Buffer == Wanted, "ReadAt differs from the file's bytes");
}

// A read-back may start anywhere, also inside a line or after the byte 26.
void CheckReadBackAnywhere(TextView Bytes) {
    const std::size_t Last = Bytes.size() < 300 ? Bytes.size() : 300;
    for (std::size_t Start = 0; Start < Last; ++Start)
        Check(ReadLineAt(PositionChannel, static_cast<std::int32_t>(Start + 1), 80) ==
                  TextView(ExpectedLineAt(Bytes, Start).Bytes).substr(0, 80),
              "ReadLineAt inside the file differs from the line there");
}

void CheckPastTheLines(TextView Bytes) {
    const auto End = static_cast<std::int32_t>(ReadableEnd(Bytes));
    const auto Size = static_cast<std::int32_t>(Bytes.size());
    Check(ReadLineAt(PositionChannel, End + 1, 80).empty(), "ReadLineAt at the end is not empty");
    Check(ReadLineAt(PositionChannel, Size + 7, 80).empty(), "ReadLineAt past the end");
    Check(CodeOf([] { ReadLine(LineChannel); }) == Fault::InputPastEndOfFile,
          "ReadLine after the end does not raise InputPastEndOfFile");
}

void ReadEveryLine(TextView Bytes) {
    std::int32_t Position = 0;
    for (const ExpectedLine& Line : ExpectedLines(Bytes, SIZE_MAX)) {
        Check(!AtEnd(LineChannel), "AtEnd is true before the last line");
        Check(Position == Line.Start, "the consumed counts do not add up to the line's start");
        if (Line.Bytes.size() > MaxTextLength) {
            Check(CodeOf([] { ReadLine(LineChannel); }) == Fault::IllegalFunctionCall,
                  "a line over the text limit does not raise IllegalFunctionCall");
            return;
        }
        std::int32_t Consumed = -1;
        Check(ReadLine(LineChannel, Consumed) == Line.Bytes, "ReadLine gave another line");
        Check(Consumed == Line.Consumed, "ReadLine reported another consumed count");
        Position += Consumed;
        CheckReadBack(Bytes, Line);
    }
    Check(AtEnd(LineChannel), "AtEnd is false after the last line");
    Check(Position == static_cast<std::int32_t>(ReadableEnd(Bytes)),
          "the consumed counts do not add up to the end");
    CheckPastTheLines(Bytes);
    CheckReadBackAnywhere(Bytes);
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
    const TextView Bytes(reinterpret_cast<const char*>(Data), Size);
    WriteFile("tag.txt", Bytes);
    OpenFile("tag.txt", LineChannel, FileMode::LineInput);
    OpenFile("tag.txt", PositionChannel, FileMode::PositionedRead);
    ReadEveryLine(Bytes);
    CloseFiles({});
    return 0;
}
