#include "sort/key_sort.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "services/word_bytes.hpp"
#include "sort/status_row.hpp"

namespace zank {

namespace {

// A sort entry holds a row's key in its top 40 bits, first byte highest, so that one integer
// comparison orders two keys as their bytes do; its line fills the bits below.
constexpr int LineBits = 24;
constexpr std::uint64_t LineMask = (std::uint64_t{1} << LineBits) - 1;
static_assert(MaxLines <= LineMask);

std::uint64_t SortEntry(const SortKey& Key, int Line) {
    const std::uint32_t Head = InByteOrder(LoadWord<std::uint32_t>(Key.Bytes.data()));
    const std::uint64_t KeyBits =
        std::uint64_t{Head} << 8 | static_cast<unsigned char>(Key.Bytes[4]);
    return KeyBits << LineBits | static_cast<std::uint64_t>(Line);
}

// The key's bytes, first byte first, in the first five bytes of Into.
void KeyBytesOf(std::uint64_t Entry, char (&Into)[8]) {
    const std::uint64_t Bytes = InByteOrder(Entry);
    std::memcpy(Into, &Bytes, sizeof Bytes);
}

// Only the keys decide: a's key is greater than b's exactly when a exceeds b with all of b's
// line bits set, so equal keys are never exchanged, whatever their lines.
bool IsGreaterKey(std::uint64_t a, std::uint64_t b) {
    return a > (b | LineMask);
}

void ShowKey(std::uint64_t Entry) {
    char Bytes[8];
    KeyBytesOf(Entry, Bytes);
    ShowField(KeyColumn, TextView(Bytes, SortKey{}.Bytes.size()));
}

// One pass over rows 1 to Limit; gives the row of its last exchange, 0 when none. Few rows
// are exchanged: the loop runs straight on past the others. Out of line, the loop is laid
// out alike whatever the code around its caller.
[[gnu::noinline]] int SortPass(std::uint64_t* Entries, int Gap, int Limit) {
    int LastSwapRow = 0;
    for (int Row = 1; Row <= Limit; ++Row) {
        if (!IsGreaterKey(Entries[Row], Entries[Row + Gap])) [[likely]]
            continue;
        std::swap(Entries[Row], Entries[Row + Gap]);
        ShowKey(Entries[Row]);
        LastSwapRow = Row;
    }
    return LastSwapRow;
}

void PackKeys(const RunTables& Tables, KeySortRows& Rows) {
    for (int Row = 1; Row <= Tables.LineCount; ++Row)
        Rows.Entries[Row] = SortEntry(Tables.KeyTable[Row], Row);
}

void UnpackKeys(RunTables& Tables, const KeySortRows& Rows) {
    for (int Row = 1; Row <= Tables.LineCount; ++Row) {
        char Bytes[8];
        KeyBytesOf(Rows.Entries[Row], Bytes);
        std::memcpy(Tables.KeyTable[Row].Bytes.data(), Bytes, Tables.KeyTable[Row].Bytes.size());
        Tables.LineOrder[Row] = static_cast<std::int16_t>(Rows.Entries[Row] & LineMask);
    }
}

} // namespace

void CreateKeySortRows(KeySortRows& Rows) {
    try {
        Rows.Entries = Table<std::uint64_t>(MaxLines + 1);
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

void SortKeys(RunTables& Tables, KeySortRows& Rows) {
    PackKeys(Tables, Rows);
    // The table keeps its storage while the sort runs, so its address is taken once.
    std::uint64_t* const Entries = Rows.Entries.data();
    for (int Gap = Tables.LineCount / 2; Gap > 0; Gap /= 2) {
        int Limit = Tables.LineCount - Gap;
        int LastSwapRow = 0;
        do {
            LastSwapRow = SortPass(Entries, Gap, Limit);
            Limit = LastSwapRow - Gap;
        } while (LastSwapRow != 0);
    }
    UnpackKeys(Tables, Rows);
}

} // namespace zank
