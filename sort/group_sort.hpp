#pragma once

#include <cstdint>

#include "services/run_tables.hpp"

namespace zank {

// Advances State and gives a value from 0 up to 1.
float NextRandom(std::uint32_t& State);
int PickPivot(RunTables& Tables, int Low, int High);
// Orders GroupBuffer entries Low to High by CompareTags.
void QuickSortGroup(RunTables& Tables, int Low, int High);

} // namespace zank
