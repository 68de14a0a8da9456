#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>

#include "services/text.hpp"
#include "services/word_bytes.hpp"

namespace zank {

// Bytes on their way to the terminal or the redirected standard output, sent in large blocks.
struct OutputBlock {
    static constexpr std::size_t Size = 1 << 16;
    int Fd = 1;
    std::size_t Length = 0;
    std::array<char, Size> Bytes;
};

// A refused write loses its bytes and nothing is reported.
constexpr int InterruptedTries = 100; // tries of one write, or one read, that signals interrupt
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

// The first code that is one more character everywhere: the bytes below it may act.
constexpr unsigned char FirstPlainCode = 32;

// The redirected standard output: every character one byte, every line end CR LF. The
// stream column stands in for the cursor column in the fit rule.
constexpr int TabWidth = 8;
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);
constexpr int StreamColumnCap = 10'000; // far past the row; keeps the counter from overflowing
// A text without control bytes that the block has room for, at once; false for any other.
inline bool WritePlainStreamText(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (Block.Length + s.size() > OutputBlock::Size || HoldsByteBelow(s, FirstPlainCode))
        return false;
    CopyBytes(Block.Bytes.data() + Block.Length, s);
    std::atomic_signal_fence(std::memory_order_release); // a signal handler may send the block
    Block.Length += s.size();
    if (StreamColumn < StreamColumnCap)
        StreamColumn =
            static_cast<int>(std::min<std::size_t>(StreamColumn + s.size(), StreamColumnCap));
    return true;
}

} // namespace zank
