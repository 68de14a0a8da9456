#pragma once

#include <cstdint>
#include <string>

namespace zank {

// The number of a failure, 1 to 255; its message comes from ErrorText.
using ErrorCode = std::int16_t;

// The failures that the program raises, numbered as their messages: Raise(Fault::DiskFull).
struct Fault {
    enum : ErrorCode {
        IllegalFunctionCall = 5,
        OutOfMemory = 7,
        OutOfStringSpace = 14,
        BadFileNameOrNumber = 52,
        FileNotFound = 53,
        BadFileMode = 54,
        FileAlreadyOpen = 55,
        DeviceIOError = 57,
        DiskFull = 61,
        InputPastEndOfFile = 62,
        BadFileName = 64,
        TooManyFiles = 67,
        DeviceUnavailable = 68,
        PermissionDenied = 70,
        PathFileAccessError = 75,
        PathNotFound = 76,
    };
};

// The one exception that every failing operation raises. It does not come back. Beside its
// code it carries what a script is told on standard error: the errno of the system call that
// caused it (0 when none did) and the name of the file it is about, as typed (empty when no
// file is involved).
struct Failure {
    ErrorCode Code;
    int Reason = 0;
    std::string Name = {};
};

[[noreturn]] inline void Raise(ErrorCode Code) {
    throw Failure{Code};
}

[[noreturn]] inline void Raise(ErrorCode Code, int Reason) {
    throw Failure{Code, Reason};
}

// Thrown to end the process: it unwinds to RunProgram, which flushes the console, restores
// the terminal and gives Status as the exit status.
struct ProcessEnd {
    int Status;
};

} // namespace zank
