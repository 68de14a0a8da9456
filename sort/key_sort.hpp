#pragma once

#include "app/run.hpp"

namespace zank {

constexpr int KeyColumn = 17;

// Orders KeyTable entries 1 to LineCount, carrying OffsetTable along.
void SortKeys(RunState& Run);

} // namespace zank
