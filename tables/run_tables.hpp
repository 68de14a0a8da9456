#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "services/text.hpp"

namespace zank {

// The tables' last index: one past the last line read.
constexpr std::int16_t MaxLines = 25001;
// The lines that a run reads at most; the rest of a longer tag file is left out.
constexpr std::int16_t LineCap = MaxLines - 1;
// The lines of one key that are read back and sorted as one piece.
constexpr std::int16_t GroupLimit = 1200;

// Channels of the two files.
constexpr int TagChannel = 1;
constexpr int OutputChannel = 2;

using SortKey = FixedText<5>;
using GroupLine = FixedText<80>;

// A table's storage: zeroed pages fresh from the system, its entries left as those pages hold
// them, every byte 0. A table then costs memory only where a run writes into it: a short tag
// file touches a few pages of the 2 MB that LineTable may take.
template <typename Entry> struct ZeroedStorage {
    using value_type = Entry;

    ZeroedStorage() = default;
    template <typename Other> explicit ZeroedStorage(const ZeroedStorage<Other>&) {}

    Entry* allocate(std::size_t Count) {
        void* const Memory = std::calloc(Count, sizeof(Entry));
        if (Memory == nullptr)
            throw std::bad_alloc();
        return static_cast<Entry*>(Memory);
    }
    void deallocate(Entry* Memory, std::size_t) { std::free(Memory); }
    template <typename Other> void construct(Other*) {}
    template <typename Other, typename... Values> void construct(Other* At, Values&&... Given) {
        ::new (static_cast<void*>(At)) Other(std::forward<Values>(Given)...);
    }
    bool operator==(const ZeroedStorage&) const { return true; }
};

template <typename Entry> using Table = std::vector<Entry, ZeroedStorage<Entry>>;

// What the indexing pass fills and the sorting phases work on in place, for the whole run.
// Entry i of KeyTable and LineTable belongs to line i, from 1 to LineCount, until the key sort
// orders KeyTable; LineOrder then names the line of each of its rows.
struct RunTables {
    Table<SortKey> KeyTable;
    // The first 80 bytes of each line, blank-filled: the group pass takes its lines from here,
    // so the tag file is read once.
    Table<GroupLine> LineTable;
    Table<std::int16_t> LineOrder;
    Table<GroupLine> GroupBuffer; // entry 0 is never stored into
    std::int16_t LineCount = 0;
};

// Creates the tables at their full size, every byte 0.
void CreateTables(RunTables& Tables);

} // namespace zank
