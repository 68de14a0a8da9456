#include "sort/group_pass.hpp"

namespace zank {

void ProcessGroups(RunState&) {}

} // namespace zank
