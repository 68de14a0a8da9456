#include "services/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "services/file_channel.hpp"
#include "services/file_names.hpp"
#include "services/line_reader.hpp"
#include "services/standard_streams.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr int StandardDescriptors = 3; // 0, 1 and 2
constexpr int UnsafeStartStatus = 255;

// Output goes to its file in whole blocks, the buffer of a line-output channel: one block of
// the file system that holds the file, as the system reports it for the opened file, within
// these bounds. The old content of the file disappears at the first flush, and a run that a
// signal ends leaves whole blocks behind.
constexpr std::size_t SmallestOutputBlock = 512; // also where the system reports none
constexpr std::size_t LargestOutputBlock = 65536;

std::array<FileChannel, HighestChannel + 1> Channels;

std::vector<OpenChannelName> OpenChannelNames() {
    std::vector<OpenChannelName> Open;
    for (const FileChannel& File : Channels)
        if (File.Open)
            Open.push_back({File.Name, File.Mode, File.Identity});
    return Open;
}

// ---- Answers of the system, as error codes --------------------------------------------

ErrorCode OpenRefusal(int Reason, FileMode Mode) {
    switch (Reason) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return Fault::PathNotFound;
    case EMFILE:
    case ENFILE:
        return Fault::TooManyFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return Fault::PathFileAccessError;
    case EROFS:
    case ETXTBSY:
        return Fault::PermissionDenied;
    case ENAMETOOLONG:
        return Fault::BadFileName;
    default:
        break;
    }
    return Mode == FileMode::LineInput ? Fault::FileNotFound : Fault::TooManyFiles;
}

ErrorCode CreationRefusal(int Reason, FileMode Mode) {
    if (Reason == ENOSPC || Reason == EDQUOT)
        return Fault::TooManyFiles;
    return OpenRefusal(Reason, Mode);
}

// ---- Start -----------------------------------------------------------------------------

// A standard descriptor left closed would be the number of the next file opened, and the
// console would write into that file. Going up from 0, each closed one is the lowest free
// number, which is the one that the next open takes.
void FillStandardDescriptors() {
    for (int Descriptor = 0; Descriptor < StandardDescriptors; ++Descriptor) {
        if (fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open("/dev/null", O_RDWR) != Descriptor)
            _exit(UnsafeStartStatus);
    }
}

// ---- Opening ---------------------------------------------------------------------------

bool MissingDirectory(const Text& Canonical) {
    const std::size_t Last = Canonical.rfind('/');
    const Text Directory = Last == 0 ? Text("/") : Canonical.substr(0, Last);
    struct stat Status {};
    return stat(Directory.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode);
}

// A file is opened as cat opens it: a FIFO waits here for its other end, and a signal that
// ends the process ends that wait (RetryInterrupted acts on it). A terminal named for a file
// never becomes the process's controlling terminal.
int AccessFlags(FileMode Mode) {
    return (Mode == FileMode::LineOutput ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
}

int OpenHandle(const Text& Canonical, int Flags) {
    return RetryInterrupted([&] { return open(Canonical.c_str(), Flags, 0666); });
}

[[noreturn]] void RaiseOpenRefusal(int Reason, FileMode Mode) {
    Raise(OpenRefusal(Reason, Mode), Reason);
}

void RaiseMissing(const Text& Canonical, FileMode Mode) {
    if (MissingDirectory(Canonical))
        Raise(Fault::PathNotFound, ENOENT);
    if (Mode == FileMode::LineInput)
        Raise(Fault::FileNotFound, ENOENT);
}

// Only an output file is ever created.
void CreateEmptyFile(const Text& Canonical, FileMode Mode) {
    const int Handle = OpenHandle(Canonical, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY);
    if (Handle < 0) {
        const int Reason = errno;
        Raise(CreationRefusal(Reason, Mode), Reason);
    }
    close(Handle);
}

int OpenOrCreate(const Text& Canonical, FileMode Mode) {
    int Handle = OpenHandle(Canonical, AccessFlags(Mode));
    if (Handle >= 0)
        return Handle;
    if (errno != ENOENT)
        RaiseOpenRefusal(errno, Mode);
    RaiseMissing(Canonical, Mode);
    CreateEmptyFile(Canonical, Mode);
    Handle = OpenHandle(Canonical, AccessFlags(Mode));
    if (Handle >= 0)
        return Handle;
    if (errno == ENOENT)
        Raise(Fault::FileNotFound, ENOENT);
    RaiseOpenRefusal(errno, Mode);
}

// Closes the handle of a file that was opened but may not be used, and raises Refusal.
[[noreturn]] void Refuse(int Handle, ErrorCode Refusal, int Reason = 0) {
    close(Handle);
    Raise(Refusal, Reason);
}

// Why the file that was actually opened may not be used in Mode. A tag file is read once, in
// one pass, so any file that can be read will do but a directory. Records written to the
// console's own terminal would overwrite its window.
void RefuseUnusable(int Handle, const struct stat& Status, FileMode Mode) {
    if (Mode == FileMode::LineInput && S_ISDIR(Status.st_mode))
        Refuse(Handle, Fault::PathFileAccessError, EISDIR);
    if (IsFileInUse({Status.st_dev, Status.st_ino}, Mode, OpenChannelNames()))
        Refuse(Handle, Fault::FileAlreadyOpen);
    if (Mode == FileMode::LineOutput && IsStandardOutputTerminal(Handle))
        Refuse(Handle, Fault::FileAlreadyOpen);
}

// Two runs on one file, one of them writing it, would mix their records in it or read a file
// half written: a regular output file is locked exclusively while its channel is open, and a
// tag file shared, and a run that finds the file locked against it is refused before it could
// empty or read it. On a file system that keeps no locks the file is used without.
void LockFile(int Handle, const struct stat& Status, FileMode Mode) {
    if (!S_ISREG(Status.st_mode))
        return;
    const int Kind = Mode == FileMode::LineOutput ? LOCK_EX : LOCK_SH;
    const int Locked = RetryInterrupted([&] { return flock(Handle, Kind | LOCK_NB); });
    if (Locked != 0 && errno == EWOULDBLOCK)
        Refuse(Handle, Fault::FileAlreadyOpen);
}

// Readies the file that was actually opened for its channel, or refuses it: it must be one
// that may be used in Mode, and it is then locked. Gives the file's status.
struct stat ReadyOpenedFile(int Handle, FileMode Mode) {
    struct stat Status {};
    if (fstat(Handle, &Status) != 0)
        Refuse(Handle, Fault::DeviceIOError, errno);
    RefuseUnusable(Handle, Status, Mode);
    LockFile(Handle, Status, Mode);
    return Status;
}

// ---- Channels --------------------------------------------------------------------------

FileChannel& OpenChannel(int Channel) {
    if (Channel < 1 || Channel > HighestChannel || !Channels[Channel].Open)
        Raise(Fault::BadFileNameOrNumber);
    return Channels[Channel];
}

FileChannel& ChannelFor(int Channel, FileMode Mode) {
    FileChannel& File = OpenChannel(Channel);
    if (File.Mode != Mode)
        Raise(Fault::BadFileMode);
    return File;
}

// Closes the handle and frees the channel; gives the reason when closing failed, else 0.
int ReleaseChannel(FileChannel& File) {
    if (!File.Open)
        return 0;
    const int Handle = File.Handle;
    File = FileChannel{};
    return close(Handle) == 0 || errno == EINTR ? 0 : errno;
}

// Frees the channel, then fails: the failure still names the channel's file.
[[noreturn]] void ReleaseAndRaise(FileChannel& File, ErrorCode Code, int Reason) {
    Failure Raised{Code, Reason, File.TypedName};
    ReleaseChannel(File);
    throw Raised;
}

// A failure in an operation on an open channel names the channel's file, for standard error.
template <typename Steps> auto OnChannelFile(FileChannel& File, Steps Operation) {
    try {
        return Operation();
    } catch (Failure& Raised) {
        if (Raised.Name.empty() && File.Open)
            Raised.Name = File.TypedName;
        throw;
    }
}

// ---- Line output -----------------------------------------------------------------------

// Gives the pending bytes to the system. The first flush empties the file first. A disk
// that fills up, or a file that cannot be emptied, closes the channel before the failure
// is raised: no write may follow a failed truncation, or the records would mix with the
// old content. Bytes that a failed write could not give are dropped, so that closing the
// channel does not fail on them a second time.
void Flush(FileChannel& File) {
    if (File.TruncationPending) {
        if (File.Regular && RetryInterrupted([&] { return ftruncate(File.Handle, 0); }) != 0) {
            const int Reason = errno;
            ReleaseAndRaise(File, TransferFault(Reason), Reason);
        }
        File.TruncationPending = false;
    }
    if (File.PendingCount == 0)
        return;
    const ssize_t Written =
        RetryInterrupted([&] { return write(File.Handle, File.Buffer.data(), File.PendingCount); });
    const int Reason = Written < 0 ? errno : 0;
    const bool Short = Written >= 0 && Written < File.PendingCount;
    File.PendingCount = 0;
    if (Short)
        ReleaseAndRaise(File, Fault::DiskFull, 0); // a short write says no more than that
    if (Reason == 0)
        return;
    if (TransferFault(Reason) == Fault::DiskFull)
        ReleaseAndRaise(File, Fault::DiskFull, Reason);
    RaiseTransferFault(Reason);
}

void AddBytes(FileChannel& File, TextView Bytes) {
    const std::size_t BlockSize = File.Buffer.size();
    while (!Bytes.empty()) {
        if (static_cast<std::size_t>(File.PendingCount) == BlockSize)
            Flush(File);
        const std::size_t Room = BlockSize - File.PendingCount;
        const std::size_t Moved = Bytes.size() < Room ? Bytes.size() : Room;
        std::memcpy(File.Buffer.data() + File.PendingCount, Bytes.data(), Moved);
        File.PendingCount += static_cast<int>(Moved);
        Bytes.remove_prefix(Moved);
    }
}

// The buffer's storage is taken before the file is opened, so that a lack of memory fails
// before an output file is created: an output block has room for the largest block and is
// sized once the file is open (OutputBlockOf).
std::vector<char> ChannelBuffer(FileMode Mode) {
    try {
        if (Mode == FileMode::LineInput)
            return std::vector<char>(InputBlockSize);
        std::vector<char> Buffer;
        Buffer.reserve(LargestOutputBlock);
        return Buffer;
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

std::size_t OutputBlockOf(const struct stat& Status) {
    const auto Reported = static_cast<std::size_t>(Status.st_blksize > 0 ? Status.st_blksize : 0);
    return std::clamp(Reported, SmallestOutputBlock, LargestOutputBlock);
}

void CloseChannel(FileChannel& File) {
    if (File.Mode == FileMode::LineOutput) {
        try {
            OnChannelFile(File, [&] { Flush(File); });
        } catch (const Failure&) {
            ReleaseChannel(File);
            throw;
        }
    }
    Failure Refused{0, 0, File.TypedName};
    if (const int Reason = ReleaseChannel(File); Reason != 0) {
        Refused.Code = TransferFault(Reason);
        Refused.Reason = Reason;
        throw Refused;
    }
}

void OpenNamedFile(TextView Name, int Channel, FileMode Mode) {
    if (Channel > HighestChannel || Name.empty())
        Raise(Fault::BadFileNameOrNumber);
    Text Canonical = CanonicalName(Name);
    if (Channel < 1)
        Raise(Fault::BadFileNameOrNumber);
    if (Channels[Channel].Open)
        Raise(Fault::FileAlreadyOpen);
    RefuseSameFile(Canonical, Mode, OpenChannelNames());
    std::vector<char> Buffer = ChannelBuffer(Mode);
    const int Handle = OpenOrCreate(Canonical, Mode);
    const struct stat Identity = ReadyOpenedFile(Handle, Mode);
    if (Mode == FileMode::LineOutput)
        Buffer.resize(OutputBlockOf(Identity));
    FileChannel& File = Channels[Channel];
    File = FileChannel{};
    File.Buffer = std::move(Buffer);
    File.Open = true;
    File.Mode = Mode;
    File.Name = std::move(Canonical);
    File.TypedName = Text(Name);
    File.Handle = Handle;
    File.Identity = {Identity.st_dev, Identity.st_ino};
    File.Regular = S_ISREG(Identity.st_mode);
    File.MoreData = true;
    File.TruncationPending = Mode == FileMode::LineOutput;
}

} // namespace

void StartFiles() {
    FillStandardDescriptors();
}

void OpenFile(TextView Name, int Channel, FileMode Mode) {
    try {
        OpenNamedFile(Name, Channel, Mode);
    } catch (Failure& Raised) {
        Raised.Name = Text(Name);
        throw;
    }
}

void CloseFiles(std::initializer_list<int> List) {
    if (List.size() == 0) {
        for (FileChannel& File : Channels)
            if (File.Open)
                CloseChannel(File);
        return;
    }
    for (int Channel : List)
        if (Channel >= 1 && Channel <= HighestChannel && Channels[Channel].Open)
            CloseChannel(Channels[Channel]);
}

void ReadLine(int Channel, Text& Line) {
    FileChannel& File = OpenChannel(Channel);
    if (File.Mode == FileMode::LineOutput)
        Raise(Fault::InputPastEndOfFile);
    OnChannelFile(File, [&] { ReadLineOf(File, Line); });
}

bool AtEnd(int Channel) {
    FileChannel& File = ChannelFor(Channel, FileMode::LineInput);
    return OnChannelFile(File, [&] { return AtEndOf(File); });
}

bool TextAfterMark(int Channel) {
    return ChannelFor(Channel, FileMode::LineInput).TextAfterMark;
}

void WriteLine(int Channel, TextView Line) {
    FileChannel& File = ChannelFor(Channel, FileMode::LineOutput);
    OnChannelFile(File, [&] {
        AddBytes(File, Line);
        AddBytes(File, "\r\n");
    });
}

void AbandonUnbegunOutput() {
    for (FileChannel& File : Channels)
        if (File.Open && File.Mode == FileMode::LineOutput && File.TruncationPending)
            ReleaseChannel(File);
}

} // namespace zank
