#pragma once

// Tag files laid out against the line reader's blocks, and their lines read back one by one.
#include <cstddef>
#include <string>
#include <vector>

#include "services/text.hpp"

namespace zank::testing {

// Adds lines of the byte 'p', each ended by a LF, that fill the line reader's first block but
// for its last Before bytes (Before at most InputBlockSize): the first Before bytes of what is
// added after them end that block. Each line is 1000 bytes with its LF, the last one shorter.
void AddLinesBeforeBlockEdge(std::string& Bytes, std::vector<std::string>& Lines,
                             std::size_t Before);

// The next line of the channel, as ReadLine gives it, as a new text.
Text NextLine(int Channel);

} // namespace zank::testing
