/*
 * Builds filler text together with the list of lines it holds, and reads a channel's lines back by
 * value.
 */
#include "support/tag_lines.hpp"

#include "services/files.hpp"
#include "services/line_reader.hpp"

namespace zank::testing {

namespace {

constexpr std::size_t LongestPlainLine = 1000; // with its LF

} // namespace

void AddLinesBeforeBlockEdge(std::string& Bytes, std::vector<std::string>& Lines,
                             std::size_t Before) {
    for (std::size_t Left = InputBlockSize - Before; Left > 0;) {
        const std::size_t Length = Left < LongestPlainLine ? Left : LongestPlainLine;
        // Length is at least 1, so this cannot wrap; a remainder of 1 gives an empty line.
        Lines.push_back(std::string(Length - 1, 'p'));
        Bytes += Lines.back() + "\n";
        Left -= Length;
    }
}

Text NextLine(int Channel) {
    // Fresh for each call, so no earlier line's text carries over.
    Text Line;
    ReadLine(Channel, Line);
    return Line;
}

} // namespace zank::testing
