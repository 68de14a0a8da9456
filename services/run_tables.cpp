/*
 * Sizes all the run's vectors at once and turns a failed allocation into the OutOfMemory fault.
 */
#include "services/run_tables.hpp"

#include <new>

namespace zank {

void CreateTables(RunTables& Tables) {
    try {
        // The extra entry makes the last index itself valid: MaxLines of 25001 gives entries 0 to
        // 25001.
        Tables.OffsetTable.assign(MaxLines + 1, 0);
        Tables.KeyTable.assign(MaxLines + 1, SortKey{});
        Tables.LineTable.assign(LineCap + 1, GroupLine{});
        Tables.LineOrder.assign(MaxLines + 1, 0);
        Tables.SortTable.assign(MaxLines + 1, 0);
        Tables.GroupBuffer.assign(GroupLimit + 1, GroupLine{});
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

} // namespace zank
