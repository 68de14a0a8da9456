#pragma once

#include <cstdint>
#include <vector>

#include "services/text.hpp"

namespace zank {

// The tables' last index: one past the last line read, for the position that follows it.
constexpr std::int16_t MaxLines = 25001;
// The lines that a run reads at most; the rest of a longer tag file is left out.
constexpr std::int16_t LineCap = MaxLines - 1;
// The lines of one key that are read back and sorted as one piece.
constexpr std::int16_t GroupLimit = 1200;

// Channels of the two files.
constexpr int TagChannel = 1;
constexpr int OutputChannel = 2;

using SortKey = FixedText<5>;
using GroupLine = FixedText<80>;

// What the indexing pass fills and the sorting phases work on in place, for the whole run.
// Entry i of OffsetTable, KeyTable and LineTable belongs to line i, from 1 to LineCount, until
// the key sort orders KeyTable; LineOrder then names the line of each of its rows.
struct RunTables {
    std::vector<std::int32_t> OffsetTable; // 1-based byte positions
    std::vector<SortKey> KeyTable;
    // The first 80 bytes of each line, blank-filled: the group pass takes its lines from here,
    // so the tag file is read once.
    std::vector<GroupLine> LineTable;
    std::vector<std::int16_t> LineOrder;
    std::vector<std::uint64_t> SortTable; // the key sort's working rows: key and line in one
    std::vector<GroupLine> GroupBuffer;   // entry 0 is never stored into
    std::int16_t LineCount = 0;
    // The group sort's random numbers: one sequence for the whole run, never reseeded.
    std::uint32_t RandomState = 327680;
};

// Creates the tables at their full size, every byte 0.
void CreateTables(RunTables& Tables);

} // namespace zank
