#include "sort/key_sort.hpp"

#include <cstring>

#include "services/console.hpp"

namespace zank {

namespace {

bool IsGreaterKey(const SortKey& a, const SortKey& b) {
    // memcmp compares the bytes as unsigned values, the order keys sort in.
    return std::memcmp(a.Bytes.data(), b.Bytes.data(), a.Bytes.size()) > 0;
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
