/*
 * Writes text to a redirected output as bytes while counting the column it has reached. A text
 * first gets the fit rule, then goes into the block in one copy if it can, else byte by byte; the
 * caller's column count carries over from one call to the next.
 */
#include "console/stream_output.hpp"

#include <algorithm>

namespace zank {

namespace {

constexpr int StreamColumnCap = 10'000; // far past the row; keeps the counter from overflowing

void AdvanceStreamColumn(int& StreamColumn, std::size_t Count) {
    // At the cap the count stays put until a line end, or code 11 or 12, sets it back to 1.
    if (StreamColumn < StreamColumnCap)
        StreamColumn =
            static_cast<int>(std::min<std::size_t>(StreamColumn + Count, StreamColumnCap));
}

} // namespace

void PrintStreamText(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (s.empty())
        return;
    if (StartsOnNextRow(StreamColumn, s.size()))
        WriteStreamCharacter(Block, StreamColumn, 13);
    if (PlaceStreamTextAtOnce(Block, StreamColumn, s))
        return;
    for (const char Code : s)
        WriteStreamCharacter(Block, StreamColumn, static_cast<unsigned char>(Code));
}

void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code) {
    if (Code == 10 || Code == 13) {
        EmitBytes(Block, "\r\n");
        StreamColumn = 1;
        return;
    }
    EmitByte(Block, static_cast<char>(Code));
    if (Code == 9)
        StreamColumn = std::min(NextTabStop(StreamColumn), StreamColumnCap);
    else if (Code == 11 || Code == 12)
        StreamColumn = 1;
    else
        AdvanceStreamColumn(StreamColumn, 1);
}

} // namespace zank
