#pragma once

// A window's cells hold a character code each, 16 bits wide: a plain field's bytes go into them
// widened, several at a time.
#include <cstddef>
#include <cstdint>

#include "services/text.hpp"
#include "services/word_bytes.hpp"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zank {

// Four and four bytes, the second four from a place that may overlap the first, as eight 16-bit
// numbers in memory order: the first four at Into, the second four at Into + Second. On a
// little-endian machine with SSE2 the eight are widened at once.
inline void StoreWidened(std::uint16_t* Into, std::uint64_t Bytes, std::size_t Second) {
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i Wide =
        _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(Bytes)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Into), Wide);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Into + Second), _mm_unpackhi_epi64(Wide, Wide));
#else
    for (std::size_t At = 0; At < 4; ++At) {
        Into[At] = static_cast<std::uint16_t>(Bytes >> (8 * At) & 0xFF);
        Into[Second + At] = static_cast<std::uint16_t>(Bytes >> (8 * (At + 4)) & 0xFF);
    }
#endif
}

// Copies the bytes of s to Into, each widened to 16 bits, when none of them is below Limit (at
// most 128); false, with nothing copied, when one is. Four to eight bytes are taken as two words
// of four that may overlap, tested and widened at once.
inline bool CopyWidenedUnlessBelow(std::uint16_t* Into, TextView s, unsigned char Limit) {
    const std::size_t Size = s.size();
    if (Size >= 4 && Size <= 8) {
        const std::uint64_t Both = LoadWord<std::uint32_t>(s.data()) |
                                   std::uint64_t{LoadWord<std::uint32_t>(s.data() + Size - 4)}
                                       << 32;
        if (HasByteBelow(Both, Limit))
            return false;
        StoreWidened(Into, Both, Size - 4);
        return true;
    }
    if (HoldsByteBelow(s, Limit))
        return false;
    for (std::size_t At = 0; At < Size; ++At)
        Into[At] = static_cast<unsigned char>(s[At]);
    return true;
}

} // namespace zank
