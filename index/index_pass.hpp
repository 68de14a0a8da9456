#pragma once

#include "tables/run_tables.hpp"

namespace zank {

// The first pass: one SortKey and the first 80 bytes per line of the tag file on the tag
// channel, with a running counter after the tag file's name on the console. Sizes LineTable
// to the tag file and sets LineCount.
void IndexTagFile(RunTables& Tables, TextView InputName);
// The five key characters of a line, upper-cased and blank-filled.
SortKey SortKeyOf(TextView Line);

} // namespace zank
