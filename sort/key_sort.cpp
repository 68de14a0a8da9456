#include "sort/key_sort.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "services/console.hpp"

namespace zank {

namespace {

// The first four bytes of a key as a number whose order is theirs, first byte first.
std::uint32_t HeadValue(const SortKey& Key) {
    std::uint32_t Head = 0;
    std::memcpy(&Head, Key.Bytes.data(), sizeof Head);
    if constexpr (std::endian::native == std::endian::little)
        Head = __builtin_bswap32(Head);
    return Head;
}

// Keys compare as 5 unsigned bytes.
bool IsGreaterKey(const SortKey& a, const SortKey& b) {
    const std::uint32_t HeadA = HeadValue(a);
    const std::uint32_t HeadB = HeadValue(b);
    if (HeadA != HeadB)
        return HeadA > HeadB;
    return static_cast<unsigned char>(a.Bytes[4]) > static_cast<unsigned char>(b.Bytes[4]);
}

// One pass over rows 1 to Limit; gives the row of its last exchange, 0 when none. The
// tables keep their storage while the sort runs, so their addresses are taken once.
int SortPass(RunState& Run, int Gap, int Limit) {
    SortKey* const Keys = Run.KeyTable.data();
    std::int32_t* const Offsets = Run.OffsetTable.data();
    int LastSwapRow = 0;
    for (int Row = 1; Row <= Limit; ++Row) {
        if (!IsGreaterKey(Keys[Row], Keys[Row + Gap]))
            continue;
        SwapFixed(Keys[Row], Keys[Row + Gap]);
        SwapValues(Offsets[Row], Offsets[Row + Gap]);
        MoveToColumn(KeyColumn);
        PrintText(Keys[Row].View());
        LastSwapRow = Row;
    }
    return LastSwapRow;
}

} // namespace

void SortKeys(RunState& Run) {
    for (int Gap = Run.LineCount / 2; Gap > 0; Gap /= 2) {
        int Limit = Run.LineCount - Gap;
        int LastSwapRow = 0;
        do {
            LastSwapRow = SortPass(Run, Gap, Limit);
            Limit = LastSwapRow - Gap;
        } while (LastSwapRow != 0);
    }
}

} // namespace zank
