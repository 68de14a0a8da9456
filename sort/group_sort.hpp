#pragma once

#include <cstdint>

#include "tables/run_tables.hpp"

namespace zank {

// The group sort's random numbers: one sequence for the whole run, never reseeded.
struct RandomNumbers {
    std::uint32_t State = 327680;
};

// Advances State and gives a value from 0 up to 1.
float NextRandom(std::uint32_t& State);
// A random entry from Low to High.
int PickPivot(RandomNumbers& Random, int Low, int High);
// Orders GroupBuffer entries Low to High by CompareTags, with pivots drawn from Random.
void QuickSortGroup(RunTables& Tables, RandomNumbers& Random, int Low, int High);

} // namespace zank
