#include "sort/tag_compare.hpp"

#include <cstdint>

#include "services/word_bytes.hpp"

namespace zank {

namespace {

constexpr std::size_t WordSize = sizeof(std::uint64_t);

TextView Remainder(TextView Line) {
    const std::size_t Start = RemainderStart(Line);
    return Line.size() > Start ? TextView(Line.data() + Start, Line.size() - Start) : TextView();
}

// -1, 0 or 1 for Count bytes, the letters a-z taken as A-Z.
int CompareFolded(const char* Left, const char* Right, std::size_t Count) {
    for (std::size_t Index = 0; Index < Count; ++Index) {
        const unsigned char LeftUpper = UpperByte(static_cast<unsigned char>(Left[Index]));
        const unsigned char RightUpper = UpperByte(static_cast<unsigned char>(Right[Index]));
        if (LeftUpper != RightUpper)
            return LeftUpper < RightUpper ? -1 : 1;
    }
    return 0;
}

} // namespace

// Eight bytes at a time: words that are the same are passed over; words that differ are
// folded and compared as numbers. The last few bytes are compared one by one.
int CompareTags(TextView a, TextView b) {
    const TextView Left = Remainder(a);
    const TextView Right = Remainder(b);
    const std::size_t Common = Left.size() < Right.size() ? Left.size() : Right.size();
    std::size_t Index = 0;
    for (; Index + WordSize <= Common; Index += WordSize) {
        const std::uint64_t LeftWord = LoadWord(Left.data() + Index);
        const std::uint64_t RightWord = LoadWord(Right.data() + Index);
        if (LeftWord == RightWord)
            continue;
        const std::uint64_t LeftFolded = InByteOrder(UpperCaseWord(LeftWord));
        const std::uint64_t RightFolded = InByteOrder(UpperCaseWord(RightWord));
        if (LeftFolded != RightFolded)
            return LeftFolded < RightFolded ? -1 : 1;
    }
    if (const int Order = CompareFolded(Left.data() + Index, Right.data() + Index, Common - Index))
        return Order;
    if (Left.size() == Right.size())
        return 0;
    return Left.size() < Right.size() ? -1 : 1;
}

} // namespace zank
