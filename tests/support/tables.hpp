#pragma once

#include <string>
#include <vector>

#include "support/virtual_console.hpp"
#include "tables/run_tables.hpp"

namespace zank::testing {

// The tables as the driver creates them, and a fresh in-process console in stream mode.
inline RunTables MakeTables() {
    RunTables Tables;
    CreateTables(Tables);
    StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    TakeStreamOutput();
    return Tables;
}

// Stored lines in GroupBuffer entries 1 to Lines.size().
inline void StoreLines(RunTables& Tables, const std::vector<std::string>& Lines) {
    for (std::size_t Entry = 0; Entry < Lines.size(); ++Entry)
        ToFixed(Lines[Entry], Tables.GroupBuffer[Entry + 1]);
}

inline std::string StoredLine(const std::string& Line) {
    GroupLine Stored;
    ToFixed(Line, Stored);
    return FromFixed(Stored);
}

} // namespace zank::testing
