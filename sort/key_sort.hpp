#pragma once

#include <cstdint>

#include "tables/run_tables.hpp"

namespace zank {

// The key sort's working rows, 1 to LineCount: a row's key and its line in one integer, so that
// one comparison orders two keys.
struct KeySortRows {
    Table<std::uint64_t> Entries;
};

// Creates the rows for the most lines that a run reads, every byte 0.
void CreateKeySortRows(KeySortRows& Rows);
// Orders KeyTable entries 1 to LineCount and records in LineOrder the line that each row's
// key came from. LineTable stays in file order.
void SortKeys(RunTables& Tables, KeySortRows& Rows);

} // namespace zank
