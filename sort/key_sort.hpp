#pragma once

#include "services/run_tables.hpp"

namespace zank {

// Orders KeyTable entries 1 to LineCount and records in LineOrder the line that each row's
// key came from. LineTable stays in file order.
void SortKeys(RunTables& Tables);

} // namespace zank
