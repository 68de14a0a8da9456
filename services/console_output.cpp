/*
 * Gathers text, numbers, control sequences and glyphs as bytes in an OutputBlock and hands them to
 * its descriptor. The Emit functions and WriteStreamCharacter end in EmitByte, which sends the
 * block only when it is full, so the last bytes stay there until WriteBlock is called. WriteAll
 * does the sending and gives up rather than report a failure.
 */
#include "services/console_output.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "services/code_page.hpp"
#include "services/keyboard_mode.hpp"

namespace zank {

namespace {

// Waits until Fd takes bytes again; after an ending signal only until the writes' deadline.
bool AwaitWritable(int Fd) {
    const bool Ending = ProcessEnding();
    if (Ending && MillisecondsBeforeEnd() == 0)
        return false;
    pollfd Writable{Fd, POLLOUT, 0};
    const int Ready = poll(&Writable, 1, Ending ? MillisecondsBeforeEnd() : -1);
    // An interrupted wait counts as success, so that WriteAll goes round again and sees an ending
    // signal.
    return Ready > 0 || (Ready < 0 && errno == EINTR);
}

} // namespace

// Each try of a write looks for an ending signal first, and one that a signal interrupts is
// tried again a bounded number of times.
void WriteAll(int Fd, const char* Bytes, std::size_t Length) {
    int Interrupted = 0;
    while (Length > 0) {
        if (ProcessEnding() && !AwaitWritable(Fd))
            return; // a stalled reader must not hold up the end
        const ssize_t Written = write(Fd, Bytes, Length);
        if (Written > 0) {
            Bytes += Written;
            Length -= static_cast<std::size_t>(Written);
            // Progress starts the count anew: the limit is on tries in a row that move nothing.
            Interrupted = 0;
            continue;
        }
        const int Reason = Written < 0 ? errno : 0;
        if (Reason == EINTR && ++Interrupted < InterruptedTries)
            continue;
        const bool Waits = Reason == EAGAIN || Reason == EWOULDBLOCK;
        if (!Waits || !AwaitWritable(Fd) || ++Interrupted >= InterruptedTries)
            return;
    }
}

void WriteBlock(OutputBlock& Block) {
    if (Block.Length == 0)
        return;
    WriteAll(Block.Fd, Block.Bytes.data(), Block.Length);
    // Emptied even when WriteAll gave up, because EmitByte stores its byte right after and needs
    // the room.
    Block.Length = 0;
}

void EmitBytes(OutputBlock& Block, TextView Bytes) {
    for (char Byte : Bytes)
        EmitByte(Block, Byte);
}

// Value must not be negative. The digits come out lowest first, 407 as 7, 0, 4, and are sent
// backwards; 0 still gives one digit.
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
    // A tab goes to the next column of 1, 9, 17 and so on: from 8 to 9, from 9 to 17.
    if (Code == 9)
        StreamColumn = (StreamColumn - 1) / TabWidth * TabWidth + TabWidth + 1;
    else if (Code == 11 || Code == 12)
        StreamColumn = 1;
    else if (StreamColumn < StreamColumnCap)
        ++StreamColumn;
}

} // namespace zank
