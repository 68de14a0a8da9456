/*
 * Scans a long text word by word.
 */
#include "services/word_bytes.hpp"

namespace zank {

bool HoldsByteBelowInLongText(TextView s, unsigned char Limit) {
    const char* const Data = s.data();
    const std::size_t Size = s.size();
    for (std::size_t At = 0; At + 8 <= Size; At += 8)
        if (HasByteBelow(LoadWord(Data + At), Limit))
            return true;
    // Needs at least eight bytes; of 13, the loop tests 0 to 7 and this word 5 to 12.
    return HasByteBelow(LoadWord(Data + Size - 8), Limit);
}

} // namespace zank
