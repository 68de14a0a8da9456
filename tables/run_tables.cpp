/*
 * Allocates the run's tables together and reports a failed allocation as OutOfMemory.
 */
#include "tables/run_tables.hpp"

#include <new>

namespace zank {

void CreateTables(RunTables& Tables) {
    try {
        // The extra entry makes MaxLines itself a valid index.
        Tables.KeyTable = Table<SortKey>(MaxLines + 1);
        Tables.LineOrder = Table<std::int16_t>(MaxLines + 1);
        Tables.GroupBuffer = Table<GroupLine>(GroupLimit + 1);
        Tables.LineTable = PagedTable<GroupLine>(MaxLines + 1);
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

} // namespace zank
