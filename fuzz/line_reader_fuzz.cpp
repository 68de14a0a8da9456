// Reads arbitrary bytes line by line and checks every line and every count of consumed bytes
// against lines worked out independently.
#include <cstdint>
#include <string>

#include "services/files.hpp"
#include "support.hpp"

namespace zank::fuzzing {
namespace {

constexpr int LineChannel = 1;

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
    }
    Check(AtEnd(LineChannel), "AtEnd is false after the last line");
    Check(Position == static_cast<std::int32_t>(ReadableEnd(Bytes)),
          "the consumed counts do not add up to the end");
    Check(CodeOf([] { ReadLine(LineChannel); }) == Fault::InputPastEndOfFile,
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
    const TextView Bytes(reinterpret_cast<const char*>(Data), Size);
    WriteFile("tag.txt", Bytes);
    OpenFile("tag.txt", LineChannel, FileMode::LineInput);
    ReadEveryLine(Bytes);
    CloseFiles({});
    return 0;
}
