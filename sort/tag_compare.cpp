#include "sort/tag_compare.hpp"

namespace zank {

int CompareTags(TextView, TextView) {
    return 0;
}

} // namespace zank
