#include "sort/key_sort.hpp"

namespace zank {

void SortKeys(RunState&) {}

} // namespace zank
