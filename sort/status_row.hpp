#pragma once

#include "tables/run_tables.hpp"

namespace zank {

// The status row's fields, each rewritten in place at its column: the key that the key sort
// moved last, the key of the run of equal keys at hand, the line that the group sort
// exchanged last, the line written last and the line read back last.
constexpr int KeyColumn = 17;
constexpr int RunKeyColumn = 24;
constexpr int SwapColumn = 31;
constexpr int WrittenColumn = 42;
constexpr int ReadBackColumn = 53;
// How much of a line its field shows.
constexpr int SnippetLength = 8;
// The last column of the row's last field: a narrower window could not hold the row.
constexpr int StatusRowLastColumn = ReadBackColumn + SnippetLength - 1;

// The status row's label, where the cursor stands; the fields follow on its row.
void BeginStatusRow();
void ShowField(int Column, TextView Field);
// The first SnippetLength bytes of a line.
TextView SnippetOf(const GroupLine& Line);

} // namespace zank
