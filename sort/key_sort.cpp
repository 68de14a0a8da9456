#include "sort/key_sort.hpp"

#include <cstdint>

#include "services/console.hpp"

namespace zank {

namespace {

// A key as a number whose order is the order of its unsigned bytes, first byte first.
std::uint64_t KeyValue(const SortKey& Key) {
    std::uint64_t Value = 0;
    for (const char Byte : Key.Bytes)
        Value = Value << 8 | static_cast<unsigned char>(Byte);
    return Value;
}

bool IsGreaterKey(const SortKey& a, const SortKey& b) {
    return KeyValue(a) > KeyValue(b);
}

// One pass over rows 1 to Limit; gives the row of its last exchange, 0 when none.
int SortPass(RunState& Run, int Gap, int Limit) {
    int LastSwapRow = 0;
    for (int Row = 1; Row <= Limit; ++Row) {
        if (!IsGreaterKey(Run.KeyTable[Row], Run.KeyTable[Row + Gap]))
            continue;
        SwapFixed(Run.KeyTable[Row], Run.KeyTable[Row + Gap]);
        SwapValues(Run.OffsetTable[Row], Run.OffsetTable[Row + Gap]);
        MoveToColumn(KeyColumn);
        PrintText(Run.KeyTable[Row].View());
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
