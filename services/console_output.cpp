#include "services/console_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "services/code_page.hpp"
#include "services/keyboard_mode.hpp"

namespace zank {

namespace {

constexpr int StreamColumnCap = 10'000; // far past the row; keeps the counter from overflowing

template <typename Word> bool HasControlByte(Word Bytes) {
    constexpr Word Ones = static_cast<Word>(~Word{0}) / 255;
    return ((Bytes - Ones * 32) & ~Bytes & Ones * 128) != 0;
}

template <typename Word> Word LoadWord(const char* At) {
    Word Bytes = 0;
    std::memcpy(&Bytes, At, sizeof Bytes);
    return Bytes;
}

// The few bytes of a field as two words that may overlap; longer texts by memcpy.
void CopyBytes(char* Into, TextView s) {
    const std::size_t Size = s.size();
    if (Size >= 4 && Size <= 8) {
        const std::uint32_t Head = LoadWord<std::uint32_t>(s.data());
        const std::uint32_t Tail = LoadWord<std::uint32_t>(s.data() + Size - 4);
        std::memcpy(Into, &Head, 4);
        std::memcpy(Into + Size - 4, &Tail, 4);
        return;
    }
    std::memcpy(Into, s.data(), Size);
}

} // namespace

void WriteAll(int Fd, const char* Bytes, std::size_t Length) {
    while (Length > 0) {
        pollfd Writable{Fd, POLLOUT, 0};
        if (ProcessEnding() && poll(&Writable, 1, 500) <= 0)
            return; // the process is ending: a stalled reader must not hold it up
        const ssize_t Written = write(Fd, Bytes, Length);
        if (Written > 0) {
            Bytes += Written;
            Length -= static_cast<std::size_t>(Written);
        } else if (Written < 0 && errno == EINTR) {
            if (EndingSignalHeld() || ProcessEnding())
                return;
        } else if (Written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (poll(&Writable, 1, -1) <= 0)
                return;
        } else {
            return;
        }
    }
}

void WriteBlock(OutputBlock& Block) {
    if (Block.Length == 0)
        return;
    WriteAll(Block.Fd, Block.Bytes.data(), Block.Length);
    Block.Length = 0;
}

void EmitBytes(OutputBlock& Block, TextView Bytes) {
    for (char Byte : Bytes)
        EmitByte(Block, Byte);
}

void EmitDecimal(OutputBlock& Block, int Value) {
    char Digits[12];
    int Count = 0;
    do {
        Digits[Count++] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    while (Count > 0)
        EmitByte(Block, Digits[--Count]);
}

void EmitSequence(OutputBlock& Block, int Count, char Final) {
    EmitBytes(Block, "\x1b[");
    if (Count != 1)
        EmitDecimal(Block, Count);
    EmitByte(Block, Final);
}

void EmitGlyph(OutputBlock& Block, unsigned char Code) {
    char Bytes[4];
    const std::size_t Count = GlyphUtf8(Code, Bytes);
    for (std::size_t At = 0; At < Count; ++At)
        EmitByte(Block, Bytes[At]);
}

// A word at a time, the last word overlapping the one before it.
bool HoldsControlByte(TextView s) {
    const char* const Data = s.data();
    const std::size_t Size = s.size();
    if (Size >= 8) {
        for (std::size_t At = 0; At + 8 <= Size; At += 8)
            if (HasControlByte(LoadWord<std::uint64_t>(Data + At)))
                return true;
        return HasControlByte(LoadWord<std::uint64_t>(Data + Size - 8));
    }
    if (Size >= 4)
        return HasControlByte(LoadWord<std::uint32_t>(Data)) ||
               HasControlByte(LoadWord<std::uint32_t>(Data + Size - 4));
    for (const unsigned char Code : s)
        if (Code < 32)
            return true;
    return false;
}

void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code) {
    if (Code == 10 || Code == 13) {
        EmitBytes(Block, "\r\n");
        StreamColumn = 1;
        return;
    }
    EmitByte(Block, static_cast<char>(Code));
    if (Code == 9)
        StreamColumn = (StreamColumn - 1) / TabWidth * TabWidth + TabWidth + 1;
    else if (Code == 11 || Code == 12)
        StreamColumn = 1;
    else if (StreamColumn < StreamColumnCap)
        ++StreamColumn;
}

bool WritePlainStreamText(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (Block.Length + s.size() > OutputBlock::Size || HoldsControlByte(s))
        return false;
    CopyBytes(Block.Bytes.data() + Block.Length, s);
    Block.Length += s.size();
    if (StreamColumn < StreamColumnCap)
        StreamColumn =
            static_cast<int>(std::min<std::size_t>(StreamColumn + s.size(), StreamColumnCap));
    return true;
}

} // namespace zank
