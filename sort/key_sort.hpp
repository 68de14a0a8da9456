#pragma once

#include "services/run_tables.hpp"

namespace zank {

constexpr int KeyColumn = 17;

// Orders KeyTable entries 1 to LineCount, carrying OffsetTable along.
void SortKeys(RunTables& Tables);

} // namespace zank
