#include "services/files.hpp"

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
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr int StandardDescriptors = 3; // 0, 1 and 2
constexpr int UnsafeStartStatus = 255;

// Output goes to its file in whole blocks of this size, the buffer of a line-output channel:
// the old content of the file disappears at the first flush, and a run that a signal ends
// leaves whole blocks behind.
constexpr int BlockSize = 512;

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

// A file for reading is opened non-blocking, so that one that became a FIFO after the
// regular-file test cannot block; the flag is taken off once the file proves regular.
int AccessFlags(FileMode Mode) {
    if (Mode == FileMode::LineOutput)
        return O_WRONLY | O_CLOEXEC;
    return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
}

int OpenHandle(const Text& Canonical, int Flags) {
    return RetryInterrupted([&] { return open(Canonical.c_str(), Flags, 0666); });
}

void RaiseMissing(const Text& Canonical, FileMode Mode) {
    if (MissingDirectory(Canonical))
        Raise(Fault::PathNotFound);
    if (Mode == FileMode::LineInput)
        Raise(Fault::FileNotFound);
}

// Reading takes regular files only; the test comes before opening, so a FIFO is refused
// at once instead of blocking. A missing file is left to the opening.
void RequireRegularFile(const Text& Canonical, FileMode Mode) {
    struct stat Status {};
    if (stat(Canonical.c_str(), &Status) != 0) {
        if (errno != ENOENT)
            Raise(OpenRefusal(errno, Mode));
        RaiseMissing(Canonical, Mode);
        return;
    }
    if (!S_ISREG(Status.st_mode))
        Raise(Fault::PathFileAccessError);
}

// Only an output file is ever created.
void CreateEmptyFile(const Text& Canonical, FileMode Mode) {
    const int Handle = OpenHandle(Canonical, O_WRONLY | O_CREAT | O_CLOEXEC);
    if (Handle < 0)
        Raise(CreationRefusal(errno, Mode));
    close(Handle);
}

int OpenOrCreate(const Text& Canonical, FileMode Mode) {
    if (Mode == FileMode::LineInput)
        RequireRegularFile(Canonical, Mode);
    int Handle = OpenHandle(Canonical, AccessFlags(Mode));
    if (Handle >= 0)
        return Handle;
    if (errno != ENOENT)
        Raise(OpenRefusal(errno, Mode));
    RaiseMissing(Canonical, Mode);
    CreateEmptyFile(Canonical, Mode);
    Handle = OpenHandle(Canonical, AccessFlags(Mode));
    if (Handle >= 0)
        return Handle;
    if (errno == ENOENT)
        Raise(Fault::FileNotFound);
    Raise(OpenRefusal(errno, Mode));
}

// Closes the handle of a file that was opened but may not be used, and raises Refusal.
[[noreturn]] void Refuse(int Handle, ErrorCode Refusal) {
    close(Handle);
    Raise(Refusal);
}

// Why the file that was actually opened may not be used in Mode, or 0.
ErrorCode RefusalOfOpened(const struct stat& Status, FileMode Mode) {
    if (Mode == FileMode::LineInput && !S_ISREG(Status.st_mode))
        return Fault::PathFileAccessError;
    if (IsFileInUse({Status.st_dev, Status.st_ino}, Mode, OpenChannelNames()))
        return Fault::FileAlreadyOpen;
    return 0;
}

// Two runs that wrote one output file at once would mix their records in it: a regular output
// file is locked, exclusively, while its channel is open, and a run that finds it locked is
// refused before it could empty the file. On a file system that keeps no locks the file is
// written without.
void LockOutputFile(int Handle, const struct stat& Status) {
    if (!S_ISREG(Status.st_mode))
        return;
    const int Locked = RetryInterrupted([&] { return flock(Handle, LOCK_EX | LOCK_NB); });
    if (Locked != 0 && errno == EWOULDBLOCK)
        Refuse(Handle, Fault::FileAlreadyOpen);
}

// A file for reading was opened non-blocking (AccessFlags); once it proves regular it reads
// as any other.
void MakeBlocking(int Handle) {
    const int Flags = fcntl(Handle, F_GETFL);
    if (Flags < 0 || fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK) != 0)
        Refuse(Handle, Fault::DeviceIOError);
}

// Readies the file that was actually opened for its channel, or refuses it: it must be one
// that may be used in Mode; an output file is then locked, and a file for reading made
// blocking. Gives the file's status.
struct stat ReadyOpenedFile(int Handle, FileMode Mode) {
    struct stat Status {};
    if (fstat(Handle, &Status) != 0)
        Refuse(Handle, Fault::DeviceIOError);
    if (const ErrorCode Refusal = RefusalOfOpened(Status, Mode); Refusal != 0)
        Refuse(Handle, Refusal);
    if (Mode == FileMode::LineOutput)
        LockOutputFile(Handle, Status);
    else
        MakeBlocking(Handle);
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

// ---- Line output -----------------------------------------------------------------------

ErrorCode WriteFault(const FileChannel& File, ssize_t Written) {
    if (Written >= 0)
        return Written < File.PendingCount ? Fault::DiskFull : 0;
    return TransferFault(errno);
}

// Gives the pending bytes to the system. The first flush empties the file first. A disk
// that fills up, or a file that cannot be emptied, closes the channel before the failure
// is raised: no write may follow a failed truncation, or the records would mix with the
// old content. Bytes that a failed write could not give are dropped, so that closing the
// channel does not fail on them a second time.
void Flush(FileChannel& File) {
    if (File.TruncationPending) {
        if (File.Regular && RetryInterrupted([&] { return ftruncate(File.Handle, 0); }) != 0) {
            const int Reason = errno;
            ReleaseChannel(File);
            Raise(TransferFault(Reason));
        }
        File.TruncationPending = false;
    }
    if (File.PendingCount == 0)
        return;
    const ssize_t Written =
        RetryInterrupted([&] { return write(File.Handle, File.Buffer.data(), File.PendingCount); });
    const ErrorCode Refusal = WriteFault(File, Written);
    File.PendingCount = 0;
    if (Refusal == Fault::DiskFull)
        ReleaseChannel(File);
    if (Refusal != 0)
        Raise(Refusal);
}

void AddBytes(FileChannel& File, TextView Bytes) {
    while (!Bytes.empty()) {
        if (File.PendingCount == BlockSize)
            Flush(File);
        const std::size_t Room = BlockSize - File.PendingCount;
        const std::size_t Moved = Bytes.size() < Room ? Bytes.size() : Room;
        std::memcpy(File.Buffer.data() + File.PendingCount, Bytes.data(), Moved);
        File.PendingCount += static_cast<int>(Moved);
        Bytes.remove_prefix(Moved);
    }
}

std::vector<char> ChannelBuffer(FileMode Mode) {
    try {
        return std::vector<char>(Mode == FileMode::LineInput ? InputBlockSize : BlockSize);
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfMemory);
    }
}

void CloseChannel(FileChannel& File) {
    if (File.Mode == FileMode::LineOutput) {
        try {
            Flush(File);
        } catch (const Failure&) {
            ReleaseChannel(File);
            throw;
        }
    }
    if (const int Reason = ReleaseChannel(File); Reason != 0)
        Raise(TransferFault(Reason));
}

} // namespace

void StartFiles() {
    FillStandardDescriptors();
}

void OpenFile(TextView Name, int Channel, FileMode Mode) {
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
    FileChannel& File = Channels[Channel];
    File = FileChannel{};
    File.Buffer = std::move(Buffer);
    File.Open = true;
    File.Mode = Mode;
    File.Name = std::move(Canonical);
    File.Handle = Handle;
    File.Identity = {Identity.st_dev, Identity.st_ino};
    File.Regular = S_ISREG(Identity.st_mode);
    File.MoreData = true;
    File.TruncationPending = Mode == FileMode::LineOutput;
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
    ReadLineOf(File, Line);
}

bool AtEnd(int Channel) {
    return AtEndOf(ChannelFor(Channel, FileMode::LineInput));
}

bool TextAfterMark(int Channel) {
    return ChannelFor(Channel, FileMode::LineInput).TextAfterMark;
}

void WriteLine(int Channel, TextView Line) {
    FileChannel& File = ChannelFor(Channel, FileMode::LineOutput);
    AddBytes(File, Line);
    AddBytes(File, "\r\n");
}

} // namespace zank
