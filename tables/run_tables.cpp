#include "tables/run_tables.hpp"

#include <algorithm>
#include <new>

namespace zank {

void CreateTables(RunTables& Tables) {
    try {
        Tables.KeyTable = Table<SortKey>(MaxLines + 1);
        Tables.LineOrder = Table<std::int16_t>(MaxLines + 1);
        Tables.GroupBuffer = Table<GroupLine>(GroupLimit + 1);
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

void SizeLineTable(RunTables& Tables, std::int64_t FileBytes) {
    const std::int64_t Lines = FileBytes < 0 ? LineCap : std::min<std::int64_t>(FileBytes, LineCap);
    Tables.LineTable = {};
    Tables.LineTable.resize(static_cast<std::size_t>(Lines) + 1);
}

// Reserved first, so that the table takes the entries it needs and no more.
void GrowLineTable(RunTables& Tables) {
    Tables.LineTable.reserve(static_cast<std::size_t>(LineCap) + 1);
    Tables.LineTable.resize(static_cast<std::size_t>(LineCap) + 1);
}

} // namespace zank
