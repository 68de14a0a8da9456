#pragma once

#include <cstdint>

#include "sort/group_sort.hpp"
#include "sort/key_sort.hpp"
#include "tables/run_tables.hpp"

namespace zank {

// How long the usage screen waits for a key.
constexpr std::int16_t WaitSeconds = 10;

// The error trap's state: one for the process.
struct TrapState {
    bool Busy = false;
    int FailuresTaken = 0; // a run that took one ends with status 1
};

// What the driver owns for the whole run: what run control needs, the tables that the phases
// share, and what the sorts keep of their own.
struct RunState {
    double StartTime = 0;
    Text VersionText;
    Text YearText;

    // The tag file's name upper-cased, for the console; the two names as typed, for the file
    // service.
    Text InputName;
    Text InputFileName;
    Text OutputFileName;

    RunTables Tables;
    KeySortRows KeySort;
    RandomNumbers Pivots;
    TrapState Trap;
};

} // namespace zank
