#include "sort/key_sort.hpp"

#include <cstdint>
#include <utility>

#include "services/word_bytes.hpp"
#include "sort/status_row.hpp"

namespace zank {

namespace {

// A key as a number whose order is the order of its 5 unsigned bytes, first byte first.
std::uint64_t KeyValue(const SortKey& Key) {
    const std::uint32_t Head = InByteOrder(LoadWord<std::uint32_t>(Key.Bytes.data()));
    return std::uint64_t{Head} << 8 | static_cast<unsigned char>(Key.Bytes[4]);
}

// Without a branch on the first four bytes: the outcome of a key comparison is hard to
// foretell, and the sort makes millions of them.
bool IsGreaterKey(const SortKey& a, const SortKey& b) {
    return KeyValue(a) > KeyValue(b);
}

// One pass over rows 1 to Limit; gives the row of its last exchange, 0 when none. The
// tables keep their storage while the sort runs, so their addresses are taken once.
int SortPass(RunTables& Tables, int Gap, int Limit) {
    SortKey* const Keys = Tables.KeyTable.data();
    std::int16_t* const Lines = Tables.LineOrder.data();
    int LastSwapRow = 0;
    for (int Row = 1; Row <= Limit; ++Row) {
        if (!IsGreaterKey(Keys[Row], Keys[Row + Gap]))
            continue;
        SwapFixed(Keys[Row], Keys[Row + Gap]);
        std::swap(Lines[Row], Lines[Row + Gap]);
        ShowField(KeyColumn, Keys[Row].View());
        LastSwapRow = Row;
    }
    return LastSwapRow;
}

} // namespace

void SortKeys(RunTables& Tables) {
    for (int Row = 1; Row <= Tables.LineCount; ++Row)
        Tables.LineOrder[Row] = static_cast<std::int16_t>(Row);
    for (int Gap = Tables.LineCount / 2; Gap > 0; Gap /= 2) {
        int Limit = Tables.LineCount - Gap;
        int LastSwapRow = 0;
        do {
            LastSwapRow = SortPass(Tables, Gap, Limit);
            Limit = LastSwapRow - Gap;
        } while (LastSwapRow != 0);
    }
}

} // namespace zank
