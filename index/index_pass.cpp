#include "index/index_pass.hpp"

namespace zank {

void IndexTagFile(RunState& Run) {
    Run.LineCount = 0;
}

SortKey SortKeyOf(TextView) {
    return SortKey{};
}

} // namespace zank
