#pragma once

#include "app/run.hpp"

namespace zank {

// The first pass: one SortKey and one true byte position per line of the tag file on the
// tag channel, with a running counter on the console. Sets LineCount.
void IndexTagFile(RunState& Run);
// The five key characters of a line, upper-cased and blank-filled.
SortKey SortKeyOf(TextView Line);

} // namespace zank
