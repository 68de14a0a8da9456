#pragma once

// Bytes taken eight (or four) at a time: a word is loaded as one unsigned number, and a few
// additions and masks answer for all of its bytes at once.
#include <bit>
#include <cstdint>
#include <cstring>

#include "services/text.hpp"

namespace zank {

// The bytes at At as one Word, in memory order; At need not be aligned.
template <typename Word = std::uint64_t> Word LoadWord(const char* At) {
    Word Bytes = 0;
    std::memcpy(&Bytes, At, sizeof Bytes);
    return Bytes;
}

// A Word that holds Byte in every place.
template <typename Word> constexpr Word EveryByte(unsigned char Byte) {
    return static_cast<Word>(~Word{0}) / 255 * Byte;
}

// Whether a byte of Bytes is below Limit, which is at most 128. Such a byte borrows into its
// own top bit; a byte of 128 or more has that bit set already and is masked out by ~Bytes. A
// borrow that runs on into the next byte only follows a byte that was below Limit.
template <typename Word> constexpr bool HasByteBelow(Word Bytes, unsigned char Limit) {
    return ((Bytes - EveryByte<Word>(Limit)) & ~Bytes & EveryByte<Word>(0x80)) != 0;
}

// Bytes with its letters a-z taken as A-Z, all at once: a byte below 128 whose low seven bits
// reach 'a' but not past 'z' loses the bit 32.
template <typename Word> constexpr Word UpperCaseWord(Word Bytes) {
    const Word Low = Bytes & EveryByte<Word>(0x7F);
    const Word FromA = Low + EveryByte<Word>(0x80 - 'a');
    const Word PastZ = Low + EveryByte<Word>(0x80 - 'z' - 1);
    const Word Lower = FromA & ~PastZ & ~Bytes & EveryByte<Word>(0x80);
    return Bytes - (Lower >> 2);
}

// Bytes as a number whose order is the order of its bytes, first byte first.
template <typename Word> constexpr Word InByteOrder(Word Bytes) {
    static_assert(sizeof(Word) == 4 || sizeof(Word) == 8);
    if constexpr (std::endian::native == std::endian::big)
        return Bytes;
    else if constexpr (sizeof(Word) == 8)
        return __builtin_bswap64(Bytes);
    else
        return __builtin_bswap32(Bytes);
}

// Copies the bytes of s to Into: 4 to 8 bytes as two words of four that may overlap, other
// lengths by memcpy.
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

// Whether s holds a byte below Limit (at most 128), for s longer than eight bytes: a word at a
// time, the last word overlapping the one before it.
bool HoldsByteBelowInLongText(TextView s, unsigned char Limit);

// Whether s holds a byte below Limit (at most 128). The short texts, which are most, are taken
// here: 4 to 8 bytes as one word made of two words of four that may overlap.
inline bool HoldsByteBelow(TextView s, unsigned char Limit) {
    const char* const Data = s.data();
    const std::size_t Size = s.size();
    if (Size > 8)
        return HoldsByteBelowInLongText(s, Limit);
    if (Size >= 4) {
        const std::uint64_t Both = LoadWord<std::uint32_t>(Data) |
                                   std::uint64_t{LoadWord<std::uint32_t>(Data + Size - 4)} << 32;
        return HasByteBelow(Both, Limit);
    }
    for (const unsigned char Byte : s)
        if (Byte < Limit)
            return true;
    return false;
}

} // namespace zank
