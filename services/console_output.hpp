#pragma once

#include <array>
#include <cstddef>

#include "services/text.hpp"

namespace zank {

// Bytes on their way to the terminal or the redirected standard output, sent in large blocks.
struct OutputBlock {
    static constexpr std::size_t Size = 1 << 16;
    int Fd = 1;
    std::size_t Length = 0;
    std::array<char, Size> Bytes;
};

// A refused write loses its bytes and nothing is reported.
void WriteAll(int Fd, const char* Bytes, std::size_t Length);
void WriteBlock(OutputBlock& Block);

inline void EmitByte(OutputBlock& Block, char Byte) {
    if (Block.Length == OutputBlock::Size)
        WriteBlock(Block);
    Block.Bytes[Block.Length++] = Byte;
}

void EmitBytes(OutputBlock& Block, TextView Bytes);
void EmitDecimal(OutputBlock& Block, int Value);
// A control sequence: ESC [ Count Final, the count left out when it is 1.
void EmitSequence(OutputBlock& Block, int Count, char Final);
// The glyph of a byte, in UTF-8.
void EmitGlyph(OutputBlock& Block, unsigned char Code);

// Whether s holds a byte below 32: a control byte, which the stream or the window may treat
// otherwise than as one more character.
bool HoldsControlByte(TextView s);

// The redirected standard output: every character one byte, every line end CR LF. The
// stream column stands in for the cursor column in the fit rule.
constexpr int TabWidth = 8;
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);
// A text without control bytes that the block has room for, at once; false for any other.
bool WritePlainStreamText(OutputBlock& Block, int& StreamColumn, TextView s);

} // namespace zank
