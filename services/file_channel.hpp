#pragma once

// A channel's record, which the files and the line reader share, and how the system's refusal
// of a read or a write is reported.
#include <cerrno>
#include <cstdint>
#include <vector>

#include "services/failure.hpp"
#include "services/file_names.hpp"
#include "services/text.hpp"

namespace zank {

struct FileChannel {
    bool Open = false;
    FileMode Mode = FileMode::LineInput;
    Text Name;      // canonical, for the same-file rule
    Text TypedName; // as the user typed it, for what standard error is told
    int Handle = -1;
    FileIdentity Identity;
    bool Regular = false;
    std::vector<char> Buffer; // a block of the line reader for input, of the writer for output
    int PendingCount = 0;     // line output: bytes not yet given to the system
    int Count = 0;            // line input: bytes the buffer holds
    int Index = 0;            // line input: the next byte to hand out
    bool MoreData = false;
    bool TextAfterMark = false; // line input: the byte 26 that ended the file left text out
    bool TruncationPending = false;
};

// The failure for a read or a write that the system refused with Reason.
inline ErrorCode TransferFault(int Reason) {
    switch (Reason) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return Fault::DiskFull;
    case EROFS:
        return Fault::PermissionDenied;
    case EACCES:
    case EPERM:
        return Fault::PathFileAccessError;
    default:
        return Fault::DeviceIOError;
    }
}

[[noreturn]] inline void RaiseTransferFault(int Reason) {
    Raise(TransferFault(Reason), Reason);
}

} // namespace zank
