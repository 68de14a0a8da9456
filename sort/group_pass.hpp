#pragma once

#include "services/run_tables.hpp"

namespace zank {

constexpr int RunKeyColumn = 24;
constexpr int WrittenColumn = 42;
constexpr int ReadBackColumn = 53;

// Reads back, sorts and writes every run of equal keys; drops true duplicates.
void ProcessGroups(RunTables& Tables);

} // namespace zank
