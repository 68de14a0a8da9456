#include "sort/group_sort.hpp"

namespace zank {

float NextRandom(std::uint32_t&) {
    return 0;
}
int PickPivot(RunState&, int Low, int) {
    return Low;
}
void QuickSortGroup(RunState&, int, int) {}

} // namespace zank
