#include "services/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "services/file_names.hpp"
#include "services/system_calls.hpp"
#include "services/word_bytes.hpp"

namespace zank {

namespace {

constexpr int StandardDescriptors = 3; // 0, 1 and 2
constexpr int UnsafeStartStatus = 255;

constexpr int BlockSize = 512; // of the output file: what reaches it shows on the console
constexpr int NoByte = -1;
constexpr int LineFeed = 10;
constexpr int CarriageReturn = 13;
constexpr int EndOfFileMark = 26;

struct FileChannel {
    bool Open = false;
    FileMode Mode = FileMode::LineInput;
    Text Name;
    int Handle = -1;
    FileIdentity Identity;
    bool Regular = false;
    std::vector<char> Buffer; // InputBlockSize bytes for line input, BlockSize for output
    int PendingCount = 0;     // line output: bytes not yet given to the system
    int Count = 0;            // line input: bytes the buffer holds
    int Index = 0;            // line input: the next byte to hand out
    bool MoreData = false;
    bool TextAfterMark = false; // line input: the byte 26 that ended the file left text out
    bool TruncationPending = false;
};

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

ErrorCode TransferFault(int Reason) {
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

// Ignored, the signal leaves the write that crosses the limit to fail with EFBIG, which is
// reported as a full disk.
void IgnoreFileSizeSignal() {
    SetHandler(SIGXFSZ, SIG_IGN);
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

// Two runs that wrote one output file at once would mix their records in it: a regular output
// file is locked while its channel is open, and a run that finds it locked is refused before
// it could empty the file. On a file system that keeps no locks the file is written without.
ErrorCode LockRefusal(int Handle, const struct stat& Status) {
    if (!S_ISREG(Status.st_mode))
        return 0;
    const int Locked = RetryInterrupted([&] { return flock(Handle, LOCK_EX | LOCK_NB); });
    return Locked != 0 && errno == EWOULDBLOCK ? Fault::FileAlreadyOpen : 0;
}

// Why the file that was actually opened may not be used, or 0. An output file is locked and a
// file for reading becomes blocking here.
ErrorCode RefusalOfOpened(int Handle, FileMode Mode, struct stat& Status) {
    if (fstat(Handle, &Status) != 0)
        return Fault::DeviceIOError;
    if (Mode == FileMode::LineInput && !S_ISREG(Status.st_mode))
        return Fault::PathFileAccessError;
    if (IsFileInUse({Status.st_dev, Status.st_ino}, Mode, OpenChannelNames()))
        return Fault::FileAlreadyOpen;
    if (Mode == FileMode::LineOutput)
        return LockRefusal(Handle, Status);
    const int Flags = fcntl(Handle, F_GETFL);
    return Flags >= 0 && fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK) == 0 ? 0
                                                                          : Fault::DeviceIOError;
}

struct stat CheckOpenedFile(int Handle, FileMode Mode) {
    struct stat Status {};
    if (const ErrorCode Refusal = RefusalOfOpened(Handle, Mode, Status); Refusal != 0) {
        close(Handle);
        Raise(Refusal);
    }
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

// ---- Line input ------------------------------------------------------------------------

// One read of up to a block into the buffer; gives the bytes read, 0 at the end of the file.
int ReadBlock(FileChannel& File) {
    const ssize_t Got =
        RetryInterrupted([&] { return read(File.Handle, File.Buffer.data(), File.Buffer.size()); });
    if (Got < 0)
        Raise(TransferFault(errno));
    File.Count = static_cast<int>(Got);
    File.Index = 0;
    return File.Count;
}

bool Refill(FileChannel& File) {
    File.MoreData = ReadBlock(File) > 0;
    return File.MoreData;
}

// What a DOS editor pads a file with after its byte 26.
bool IsPadding(unsigned char Byte) {
    return Byte == 0 || Byte == LineFeed || Byte == CarriageReturn || Byte == EndOfFileMark;
}

// Whether a byte other than padding stands among the MarkLookAhead bytes after the mark at
// the buffer's Index. Nothing is read from the buffer after the mark, so the bytes after it
// may take its place.
bool TextFollowsMark(FileChannel& File) {
    std::size_t Left = MarkLookAhead;
    for (int From = File.Index + 1;; From = 0) {
        const std::size_t Held = std::min(static_cast<std::size_t>(File.Count - From), Left);
        const char* const Bytes = File.Buffer.data() + From;
        if (!std::all_of(Bytes, Bytes + Held, IsPadding))
            return true;
        Left -= Held;
        if (Left == 0 || ReadBlock(File) == 0)
            return false;
    }
}

// The next byte without taking it; NoByte at the end of the file or at the mark, which
// ends the file for good.
int PeekByte(FileChannel& File) {
    if (!File.MoreData)
        return NoByte;
    if (File.Index == File.Count && !Refill(File))
        return NoByte;
    const unsigned char Byte = File.Buffer[File.Index];
    if (Byte == EndOfFileMark) {
        File.MoreData = false;
        File.TextAfterMark = TextFollowsMark(File);
        return NoByte;
    }
    return Byte;
}

bool IsLineRuleByte(unsigned char Byte) {
    return Byte <= EndOfFileMark &&
           (Byte == 0 || Byte == LineFeed || Byte == CarriageReturn || Byte == EndOfFileMark);
}

// The length of the run of bytes at Data, at most Size, that no line rule touches; words
// without a byte of 26 or below, as every byte that a line rule touches is, are passed over
// whole.
std::size_t PlainLength(const char* Data, std::size_t Size) {
    std::size_t Length = 0;
    for (; Length + sizeof(std::uint64_t) <= Size; Length += sizeof(std::uint64_t))
        if (HasByteBelow(LoadWord(Data + Length), EndOfFileMark + 1))
            break;
    while (Length < Size && !IsLineRuleByte(Data[Length]))
        ++Length;
    return Length;
}

// The length of the run of bytes 0 at Data, at most Size, taken eight bytes at a time.
std::size_t ZeroLength(const char* Data, std::size_t Size) {
    std::size_t Length = 0;
    while (Length + sizeof(std::uint64_t) <= Size && LoadWord(Data + Length) == 0)
        Length += sizeof(std::uint64_t);
    while (Length < Size && Data[Length] == 0)
        ++Length;
    return Length;
}

// A line that lies whole in the buffer, ended by its line end and without a byte 0 or 26, is
// taken at once: the common case. False leaves the buffer as it was.
bool TakeWholeLine(FileChannel& File, Text& Line) {
    const char* const At = File.Buffer.data() + File.Index;
    const std::size_t Held = static_cast<std::size_t>(File.Count - File.Index);
    const std::size_t Length = PlainLength(At, Held);
    if (Length >= Held || Length > MaxTextLength)
        return false;
    std::size_t LineEnd = 1;
    if (At[Length] == CarriageReturn) {
        if (Length + 1 == Held)
            return false; // its LF may open the next block
        LineEnd = At[Length + 1] == LineFeed ? 2 : 1;
    } else if (At[Length] != LineFeed) {
        return false;
    }
    Line.assign(At, Length);
    File.Index += static_cast<int>(Length + LineEnd);
    return true;
}

struct BufferedBytes {
    FileChannel& File;

    // Takes the plain bytes that the buffer already holds.
    TextView TakePlain() {
        if (!File.MoreData)
            return {};
        const char* At = File.Buffer.data() + File.Index;
        const std::size_t Length = PlainLength(At, File.Count - File.Index);
        File.Index += static_cast<int>(Length);
        return {At, Length};
    }

    // Drops the bytes 0 that the buffer holds next: a file that is mostly bytes 0, such as a
    // sparse file, goes by as fast as it can be read.
    void DropZeros() {
        if (File.MoreData)
            File.Index += static_cast<int>(
                ZeroLength(File.Buffer.data() + File.Index, File.Count - File.Index));
    }

    int Take() {
        const int Byte = PeekByte(File);
        if (Byte != NoByte)
            ++File.Index;
        return Byte;
    }
    void PutBack() { --File.Index; }
};

// ---- The line rules --------------------------------------------------------------------

void StoreBytes(Text& Stored, TextView Bytes) {
    if (Stored.size() + Bytes.size() > MaxTextLength)
        Raise(Fault::IllegalFunctionCall);
    Stored += Bytes;
}

void TakeLineFeed(BufferedBytes& Bytes) {
    const int Next = Bytes.Take();
    if (Next != LineFeed && Next != NoByte)
        Bytes.PutBack();
}

// Reads one line into Stored. A CR LF, a CR alone or a LF alone ends the line; bytes 0 are
// dropped; the end of the bytes ends the line.
void ScanLine(BufferedBytes& Bytes, Text& Stored) {
    for (;;) {
        const TextView Plain = Bytes.TakePlain();
        if (!Plain.empty()) {
            StoreBytes(Stored, Plain);
            continue;
        }
        const int Byte = Bytes.Take();
        if (Byte == NoByte || Byte == LineFeed)
            return;
        if (Byte == CarriageReturn) {
            TakeLineFeed(Bytes);
            return;
        }
        if (Byte == 0) {
            Bytes.DropZeros();
            continue;
        }
        const char Character = static_cast<char>(Byte);
        StoreBytes(Stored, TextView(&Character, 1));
    }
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
    IgnoreFileSizeSignal();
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
    const struct stat Identity = CheckOpenedFile(Handle, Mode);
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
    if (PeekByte(File) == NoByte)
        Raise(Fault::InputPastEndOfFile);
    if (TakeWholeLine(File, Line))
        return;
    BufferedBytes Bytes{File};
    Line.clear();
    ScanLine(Bytes, Line);
}

Text ReadLine(int Channel) {
    Text Line;
    ReadLine(Channel, Line);
    return Line;
}

bool AtEnd(int Channel) {
    return PeekByte(ChannelFor(Channel, FileMode::LineInput)) == NoByte;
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
