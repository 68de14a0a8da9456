#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "services/page_memory.hpp"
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
// file touches a few pages of each.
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

// The line table's first entries, in ordinary pages: a short tag file takes no more memory
// than its lines need. The rest takes huge pages where the system allows, so that a long
// file fills it without a page fault for every 4 KB.
constexpr std::size_t SmallLines = 1025; // entry 0, never used, and the first 1,024 lines

// The line table's storage: pages of its own (ReservePages), every byte 0, the entries left
// as those pages hold them.
template <typename Entry> struct PagedStorage : ZeroedStorage<Entry> {
    using value_type = Entry;

    PagedStorage() = default;
    template <typename Other> explicit PagedStorage(const PagedStorage<Other>&) {}

    Entry* allocate(std::size_t Count) {
        return static_cast<Entry*>(ReservePages(Count * sizeof(Entry), SmallBytes));
    }
    void deallocate(Entry* Memory, std::size_t Count) {
        ReleasePages(Memory, Count * sizeof(Entry), SmallBytes);
    }
    bool operator==(const PagedStorage&) const { return true; }

  private:
    static constexpr std::size_t SmallBytes = SmallLines * sizeof(Entry);
};

template <typename Entry> using PagedTable = std::vector<Entry, PagedStorage<Entry>>;

// What the indexing pass fills and the sorting phases work on in place, for the whole run.
// Entry i of KeyTable and LineTable belongs to line i, from 1 to LineCount, until the key sort
// orders KeyTable; LineOrder then names the line of each of its rows.
struct RunTables {
    Table<SortKey> KeyTable;
    // The first 80 bytes of each line, blank-filled: the group pass takes its lines from here,
    // so the tag file is read once.
    PagedTable<GroupLine> LineTable;
    Table<std::int16_t> LineOrder;
    Table<GroupLine> GroupBuffer; // entry 0 is never stored into
    std::int16_t LineCount = 0;
};

// Creates the tables at their full size, every byte 0, before any file is opened: a lack of
// memory fails before an output file is created. The line table takes memory only for the
// pages that its lines are written to.
void CreateTables(RunTables& Tables);

} // namespace zank
