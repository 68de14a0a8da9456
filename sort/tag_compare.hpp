#pragma once

#include "services/text.hpp"

namespace zank {

// Where what follows a line's five-byte key begins: at byte 10 behind a leading "... ", else
// at byte 6 (counted from 1).
inline std::size_t RemainderStart(TextView Line) {
    return (BeginsWithPrefixMark(Line) ? PrefixMark.size() : 0) + 5;
}

// Orders two tag lines by the upper-cased text after their keys: -1, 0 or 1.
int CompareTags(TextView a, TextView b);

} // namespace zank
