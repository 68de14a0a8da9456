#pragma once

#include <cstdint>

namespace zank {

// The number of a failure, 1 to 255; its message comes from ErrorText.
using ErrorCode = std::int16_t;

// The one exception that every failing operation raises. It does not come back.
struct Failure {
    ErrorCode Code;
};

[[noreturn]] inline void Raise(ErrorCode Code) {
    throw Failure{Code};
}

// Thrown to end the process: it unwinds to main, which flushes the console,
// restores the terminal and returns Status.
struct ProcessEnd {
    int Status;
};

} // namespace zank
