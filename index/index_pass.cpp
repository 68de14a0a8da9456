#include "index/index_pass.hpp"

#include <cstdint>
#include <limits>

#include "services/console.hpp"
#include "services/files.hpp"

namespace zank {

namespace {

std::int32_t PositionAfter(std::int32_t Position, std::int32_t Consumed) {
    const std::int64_t Next = static_cast<std::int64_t>(Position) + Consumed;
    if (Next > std::numeric_limits<std::int32_t>::max())
        Raise(Fault::Overflow);
    return static_cast<std::int32_t>(Next);
}

void IndexLine(RunState& Run, Text& Line) {
    std::int32_t Consumed = 0;
    ReadLine(TagChannel, Consumed, Line);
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
    Text Line; // its storage serves every line
    while (!AtEnd(TagChannel)) {
        if (Run.LineCount >= Run.MaxLines - 1) {
            ReportCap();
            return;
        }
        IndexLine(Run, Line);
    }
}

SortKey SortKeyOf(TextView Line) {
    const TextView Key = Line.substr(0, 4) == "... " ? Line.substr(4, 5) : Line.substr(0, 5);
    SortKey Stored;
    for (std::size_t At = 0; At < Stored.Bytes.size(); ++At)
        Stored.Bytes[At] = At < Key.size()
                               ? static_cast<char>(UpperByte(static_cast<unsigned char>(Key[At])))
                               : ' ';
    return Stored;
}

} // namespace zank
