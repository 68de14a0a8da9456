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

namespace {} // namespace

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

} // namespace zank
