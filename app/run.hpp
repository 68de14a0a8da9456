#pragma once

#include <cstdint>
#include <vector>

#include "services/text.hpp"

namespace zank {

using SortKey = FixedText<5>;
using GroupLine = FixedText<80>;

// The error trap's state: one for the process.
struct TrapState {
    bool Installed = false;
    bool Busy = false;
    ErrorCode Code = 0;
    int FailuresTaken = 0; // a run that took one ends with status 1
};

// Everything the driver owns for the whole run: settings, names, tables and counters.
// The other phases work on it in place.
struct RunState {
    double StartTime = 0;
    Text VersionText;
    Text YearText;

    std::int16_t MaxLines = 0;
    std::int16_t GroupLimit = 0;
    std::int16_t WaitSeconds = 0;

    // The console shows the upper-cased names; the file service gets the names as typed.
    Text CommandTail;
    Text InputName;
    Text OutputName;
    Text InputFileName;
    Text OutputFileName;

    std::vector<std::int32_t> OffsetTable;
    std::vector<SortKey> KeyTable;
    std::vector<GroupLine> GroupBuffer;

    std::int16_t LineCount = 0;
    std::int16_t CounterColumn = 0;
    std::int16_t GroupStart = 0;
    Text ReadBuffer;

    // The group sort's random numbers: one sequence for the whole run, never reseeded.
    std::uint32_t RandomState = 327680;

    TrapState Trap;
};

// Channels of the two files.
constexpr int TagChannel = 1;
constexpr int OutputChannel = 2;

} // namespace zank
