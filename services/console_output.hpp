#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

template <typename Word> bool HasControlByte(Word Bytes) {
    constexpr Word Ones = static_cast<Word>(~Word{0}) / 255;
    return ((Bytes - Ones * 32) & ~Bytes & Ones * 128) != 0;
}

template <typename Word> Word LoadWord(const char* At) {
    Word Bytes = 0;
    std::memcpy(&Bytes, At, sizeof Bytes);
    return Bytes;
}

// The few bytes of a field as two words that may overlap; longer texts by memcpy.
inline void CopyBytes(char* Into, TextView s) {
    const std::size_t Size = s.size();
    if (Size >= 4 && Size <= 8) {
        const std::uint32_t Head = LoadWord<std::uint32_t>(s.data());
        const std::uint32_t Tail = LoadWord<std::uint32_t>(s.data() + Size - 4);
        std::memcpy(Into, &Head, 4);
        std::memcpy(Into + Size - 4, &Tail, 4);
        return;
    }
    std::memcpy(Into, s.data(), Size);
}

// Whether s holds a byte below 32: a control byte, which the stream or the window may treat
// otherwise than as one more character. A word at a time, the last word overlapping the one
// before it.
inline bool HoldsControlByte(TextView s) {
    const char* const Data = s.data();
    const std::size_t Size = s.size();
    if (Size >= 8) {
        for (std::size_t At = 0; At + 8 <= Size; At += 8)
            if (HasControlByte(LoadWord<std::uint64_t>(Data + At)))
                return true;
        return HasControlByte(LoadWord<std::uint64_t>(Data + Size - 8));
    }
    if (Size >= 4)
        return HasControlByte(LoadWord<std::uint32_t>(Data)) ||
               HasControlByte(LoadWord<std::uint32_t>(Data + Size - 4));
    for (const unsigned char Code : s)
        if (Code < 32)
            return true;
    return false;
}

// The redirected standard output: every character one byte, every line end CR LF. The
// stream column stands in for the cursor column in the fit rule.
constexpr int TabWidth = 8;
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);
constexpr int StreamColumnCap = 10'000; // far past the row; keeps the counter from overflowing
// A text without control bytes that the block has room for, at once; false for any other.
inline bool WritePlainStreamText(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (Block.Length + s.size() > OutputBlock::Size || HoldsControlByte(s))
        return false;
    CopyBytes(Block.Bytes.data() + Block.Length, s);
    Block.Length += s.size();
    if (StreamColumn < StreamColumnCap)
        StreamColumn =
            static_cast<int>(std::min<std::size_t>(StreamColumn + s.size(), StreamColumnCap));
    return true;
}

} // namespace zank
