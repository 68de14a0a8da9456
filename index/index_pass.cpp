#include "index/index_pass.hpp"

#include <cstdint>
#include <limits>

#include "services/console.hpp"
#include "services/files.hpp"

namespace zank {

namespace {

constexpr ErrorCode Overflow = 6;

std::int32_t PositionAfter(std::int32_t Position, std::int32_t Consumed) {
    const std::int64_t Next = static_cast<std::int64_t>(Position) + Consumed;
    if (Next > std::numeric_limits<std::int32_t>::max())
        Raise(Overflow);
    return static_cast<std::int32_t>(Next);
}

void IndexLine(RunState& Run) {
    std::int32_t Consumed = 0;
    const Text Line = ReadLine(TagChannel, Consumed);
    Run.LineCount = static_cast<std::int16_t>(Run.LineCount + 1);
    MoveToColumn(Run.CounterColumn);
    PrintNumber(Run.LineCount);
    Run.KeyTable[Run.LineCount] = SortKeyOf(Line);
    Run.OffsetTable[Run.LineCount + 1] = PositionAfter(Run.OffsetTable[Run.LineCount], Consumed);
}

// The cap leaves the rest of a longer file out; the user is told so.
void ReportCap() {
    PrintLine("");
    PrintText("Only the first 25000 lines were read; the rest of the file was left out.");
}

} // namespace

void IndexTagFile(RunState& Run) {
    Run.LineCount = 0;
    PrintText(Concat(Concat("Reading ", Run.InputName), " line:"));
    Run.CounterColumn = static_cast<std::int16_t>(CursorColumn());
    Run.OffsetTable[1] = 1;
    while (!AtEnd(TagChannel)) {
        if (Run.LineCount >= Run.MaxLines - 1) {
            ReportCap();
            return;
        }
        IndexLine(Run);
    }
}

SortKey SortKeyOf(TextView Line) {
    const Text Key = LeftPart(Line, 4) == "... " ? MiddlePart(Line, 5, 5) : LeftPart(Line, 5);
    SortKey Stored;
    ToFixed(UpperCase(Key), Stored);
    return Stored;
}

} // namespace zank
