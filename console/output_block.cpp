/*
 * Gathers output bytes in a block and sends them in large writes. Every emitter goes through
 * EmitByte, which calls WriteBlock when the block is full; WriteBlock hands the bytes to WriteAll,
 * which loops over partial writes. The last bytes stay in the block until a caller runs
 * WriteBlock.
 */
#include "console/output_block.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "console/code_page.hpp"
#include "console/signals.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

// Waits until Fd takes bytes again; once the process is ending, only until the deadline of its
// last writes.
bool AwaitWritable(int Fd) {
    pollfd Writable{Fd, POLLOUT, 0};
    // The time left is worked out inside the retried call, so an ending that begins during an
    // unlimited wait (-1) bounds the next try.
    const int Ready = RetryInterrupted([&] {
        const bool Ending = EndingWatched();
        return Ending && MillisecondsBeforeEnd() == 0
                   ? 0
                   : poll(&Writable, 1, Ending ? MillisecondsBeforeEnd() : -1);
    });
    return Ready > 0;
}

} // namespace

int WriteAll(int Fd, const char* Bytes, std::size_t Length) {
    for (int Stalls = 0; Length > 0;) {
        if (EndingWatched() && !AwaitWritable(Fd))
            return 0; // a stalled reader must not hold up the end
        const ssize_t Written = RetryInterrupted([&] { return write(Fd, Bytes, Length); });
        if (Written > 0) {
            Bytes += Written;
            Length -= static_cast<std::size_t>(Written);
            // Only stalls in a row count towards the limit.
            Stalls = 0;
            continue;
        }
        if (Written < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno == EINTR ? 0 : errno;
        if (Written == 0 || ++Stalls >= InterruptedTries || !AwaitWritable(Fd))
            return 0;
    }
    return 0;
}

void WriteBlock(OutputBlock& Block) {
    if (Block.Length == 0)
        return;
    if (Block.Failure == 0)
        Block.Failure = WriteAll(Block.Fd, Block.Bytes.data(), Block.Length);
    // Emptied after a failure too: EmitByte stores at Length next, which in a full block lies past
    // the array.
    Block.Length = 0;
}

void EmitBytes(OutputBlock& Block, TextView Bytes) {
    for (char Byte : Bytes)
        EmitByte(Block, Byte);
}

void EmitDecimal(OutputBlock& Block, int Value) {
    char Digits[12];
    int Count = 0;
    // Lowest digit first, sent backwards below: 305 is stored as 5, 0, 3. Testing after the body
    // gives 0 its one digit.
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
    // A full block may go out between two bytes of one glyph.
    for (std::size_t At = 0; At < Count; ++At)
        EmitByte(Block, Bytes[At]);
}

} // namespace zank
