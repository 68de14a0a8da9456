#pragma once

#include "tables/run_tables.hpp"
#include "sort/group_sort.hpp"

namespace zank {

// Reads back, sorts and writes every run of equal keys; drops true duplicates.
void ProcessGroups(RunTables& Tables, RandomNumbers& Random);

} // namespace zank
