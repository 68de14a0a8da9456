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
    int Failure = 0; // the errno of the write that Fd refused; nothing is written after it
    std::array<char, Size> Bytes;
};

// Writes every byte, waiting while Fd takes none. A refused write loses its bytes and gives
// its errno; 0 when every byte went out, or the writes gave up at the deadline of a process
// that is ending, or a stream of signals kept them from being made.
int WriteAll(int Fd, const char* Bytes, std::size_t Length);
// Sends the block, unless a write to its Fd failed before: a stream that refused a write
// once gets nothing more.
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
