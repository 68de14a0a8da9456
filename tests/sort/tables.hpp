#pragma once

#include <string>
#include <vector>

#include "app/run.hpp"
#include "services/console.hpp"

namespace zank::testing {

// A run state with the tables at the driver's sizes, filled with bytes 0, and a fresh
// in-process console in stream mode.
inline RunState MakeRun() {
    RunState Run;
    Run.MaxLines = 25001;
    Run.GroupLimit = 1200;
    Run.OffsetTable.assign(Run.MaxLines + 1, 0);
    Run.KeyTable.assign(Run.MaxLines + 1, SortKey{});
    Run.GroupBuffer.assign(Run.GroupLimit + 1, GroupLine{});
    StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    TakeStreamOutput();
    return Run;
}

// Stored lines in GroupBuffer entries 1 to Lines.size().
inline void StoreLines(RunState& Run, const std::vector<std::string>& Lines) {
    for (std::size_t Entry = 0; Entry < Lines.size(); ++Entry)
        ToFixed(Lines[Entry], Run.GroupBuffer[Entry + 1]);
}

inline std::string StoredLine(const std::string& Line) {
    GroupLine Stored;
    ToFixed(Line, Stored);
    return FromFixed(Stored);
}

} // namespace zank::testing
