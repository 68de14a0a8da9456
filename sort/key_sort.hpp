#pragma once

#include "services/run_tables.hpp"

namespace zank {

// Orders KeyTable entries 1 to LineCount, carrying OffsetTable along.
void SortKeys(RunTables& Tables);

} // namespace zank
