#pragma once

#include <functional>

#include "services/failure.hpp"

namespace zank::testing {

// The code of the failure that Operation raised; 0 when it raised none.
inline ErrorCode CodeOf(const std::function<void()>& Operation) {
    try {
        Operation();
    } catch (const Failure& Raised) {
        return Raised.Code;
    }
    return 0;
}

} // namespace zank::testing
