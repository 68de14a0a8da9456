#pragma once

#include "console/output_block.hpp"
#include "console/screen_rules.hpp"
#include "services/text.hpp"
#include "services/word_bytes.hpp"

// The console's stream mode: a redirected standard output gets every character as one byte and
// every line end as CR LF. The stream column stands in for the cursor column in the fit rule.
namespace zank {

// A text under the fit rule, its characters one after another.
void PrintStreamText(OutputBlock& Block, int& StreamColumn, TextView s);
// The common case of PrintStreamText, at once: a text without control bytes that fits into the
// rest of the row and the block. False, for any other text, leaves both as they were.
inline bool PlaceStreamTextAtOnce(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (!FitsRow(StreamColumn, s.size()) || Block.Length + s.size() > OutputBlock::Size ||
        HoldsByteBelow(s, FirstPlainCode))
        return false;
    CopyBytes(Block.Bytes.data() + Block.Length, s);
    Block.Length += s.size();
    StreamColumn += static_cast<int>(s.size());
    return true;
}
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);

} // namespace zank
