#pragma once

#include "services/text.hpp"

namespace zank {

// Orders two tag lines by the upper-cased text after their keys: -1, 0 or 1.
int CompareTags(TextView a, TextView b);

} // namespace zank
