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

// What Body gives when it returns instead of ending the process.
constexpr int NoEnd = -1;

// The status with which Body ends the process; NoEnd when it returns.
inline int EndStatusOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const ProcessEnd& End) {
        return End.Status;
    }
    return NoEnd;
}

} // namespace zank::testing
