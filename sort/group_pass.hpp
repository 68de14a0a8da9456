#pragma once

#include "sort/group_sort.hpp"
#include "tables/run_tables.hpp"

namespace zank {

// Reads back, sorts and writes every run of equal keys; drops true duplicates.
void ProcessGroups(RunTables& Tables, RandomNumbers& Random);

} // namespace zank
