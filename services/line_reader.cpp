#include "services/line_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

#include "services/system_calls.hpp"
#include "services/word_bytes.hpp"

namespace zank {

namespace {

constexpr int NoByte = -1;
constexpr int LineFeed = 10;
constexpr int CarriageReturn = 13;
constexpr int EndOfFileMark = 26;

// ---- Bytes from the buffer -------------------------------------------------------------

// One read of up to a block into the buffer; gives the bytes read, 0 at the end of the file.
int ReadBlock(FileChannel& File) {
    const ssize_t Got =
        RetryInterrupted([&] { return read(File.Handle, File.Buffer.data(), File.Buffer.size()); });
    if (Got < 0)
        RaiseTransferFault(errno);
    File.Count = static_cast<int>(Got);
    File.Index = 0;
    return File.Count;
}

bool Refill(FileChannel& File) {
    File.MoreData = ReadBlock(File) > 0;
    return File.MoreData;
}

// 0, LF, CR and 26: the bytes that a line rule touches, and what a DOS editor pads a file with
// after its byte 26. A byte above 26 is told plain by its first comparison.
bool IsLineRuleByte(unsigned char Byte) {
    return Byte <= EndOfFileMark &&
           (Byte == 0 || Byte == LineFeed || Byte == CarriageReturn || Byte == EndOfFileMark);
}

// Whether a byte other than padding stands among the MarkLookAhead bytes after the mark at
// the buffer's Index, reading blocks as far as that. Nothing is read from the buffer after the
// mark, so the bytes after it may take its place.
bool TextFollowsMark(FileChannel& File) {
    std::size_t Left = MarkLookAhead;
    for (int From = File.Index + 1;; From = 0) {
        const std::size_t Held = std::min(static_cast<std::size_t>(File.Count - From), Left);
        const char* const Bytes = File.Buffer.data() + From;
        if (!std::all_of(Bytes, Bytes + Held, IsLineRuleByte))
            return true;
        Left -= Held;
        if (Left == 0 || ReadBlock(File) == 0)
            return false;
    }
}

// The mark at the buffer's Index ends the file for good. The reader looks past it once, up to
// MarkLookAhead bytes, to tell text that the mark left out from padding.
void EndAtMarkAndLookPastIt(FileChannel& File) {
    File.MoreData = false;
    File.TextAfterMark = TextFollowsMark(File);
}

// The next byte without taking it; NoByte at the end of the file or at the mark. Meeting the
// mark, it reads on past it first (EndAtMarkAndLookPastIt).
int PeekByte(FileChannel& File) {
    if (!File.MoreData)
        return NoByte;
    if (File.Index == File.Count && !Refill(File))
        return NoByte;
    const unsigned char Byte = File.Buffer[File.Index];
    if (Byte == EndOfFileMark) {
        EndAtMarkAndLookPastIt(File);
        return NoByte;
    }
    return Byte;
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

} // namespace

bool AtEndOf(FileChannel& File) {
    return PeekByte(File) == NoByte;
}

void ReadLineOf(FileChannel& File, Text& Line) {
    if (PeekByte(File) == NoByte)
        Raise(Fault::InputPastEndOfFile);
    if (TakeWholeLine(File, Line))
        return;
    BufferedBytes Bytes{File};
    Line.clear();
    ScanLine(Bytes, Line);
}

} // namespace zank
