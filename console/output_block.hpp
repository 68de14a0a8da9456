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

// Writes every byte, waiting while Fd takes none; a refused write loses its bytes and nothing
// is reported. Once the process is ending, the writes give up at their deadline.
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

} // namespace zank
