#include "console/keyboard.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/clock.hpp"
#include "console/key_decoding.hpp"
#include "console/output_block.hpp"
#include "console/terminal_modes.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr int KeyByteWaitMilliseconds = 30; // for the rest of a key's bytes
constexpr int PositionWaitMilliseconds = 100;
constexpr std::size_t LongestKeystroke = 16;

// The next byte of a keystroke: one typed ahead, or one from the terminal if it comes within
// Milliseconds. Only that byte leaves the terminal's queue.
bool NextKeyByte(KeyInput& Keys, int Milliseconds, char& Byte) {
    if (!Keys.TypedAhead.empty()) {
        Byte = Keys.TypedAhead.front();
        Keys.TypedAhead.erase(0, 1);
        return true;
    }
    return ReadByteBefore(Keys.Fd, DeadlineAfter(Milliseconds), Byte);
}

} // namespace

void StartKeyInput(KeyInput& Keys, int Fd) {
    Keys.Fd = Fd;
    Keys.TypedAhead.clear();
    Keys.Start = 0;
    Keys.End = 0;
}

bool ReadByteBefore(int Fd, long long Deadline, char& Byte) {
    pollfd Readable{Fd, POLLIN, 0};
    const int Ready =
        RetryInterrupted([&] { return poll(&Readable, 1, MillisecondsUntil(Deadline)); });
    if (Ready <= 0 || (Readable.revents & POLLIN) == 0)
        return false;
    return RetryInterrupted([&] { return read(Fd, &Byte, 1); }) == 1;
}

Text TakeTerminalKey(KeyInput& Keys) {
    char Byte;
    if (!NextKeyByte(Keys, 0, Byte))
        return Text();
    Text Bytes(1, Byte);
    while (KeystrokeLength(Bytes) == 0 && Bytes.size() < LongestKeystroke &&
           NextKeyByte(Keys, KeyByteWaitMilliseconds, Byte))
        Bytes += Byte;
    return DecodeKeystroke(Bytes);
}

bool AwaitKey(KeyInput& Keys) {
    if (!Keys.TypedAhead.empty())
        return true;
    pollfd Readable{Keys.Fd, POLLIN, 0};
    return RetryInterrupted([&] { return poll(&Readable, 1, -1); }) > 0;
}

bool TakeStreamByte(KeyInput& Keys, char& Byte) {
    if (Keys.Start == Keys.End) {
        const ssize_t Count =
            RetryInterrupted([&] { return read(Keys.Fd, Keys.Block.data(), Keys.Block.size()); });
        if (Count <= 0)
            return false;
        Keys.Start = 0;
        Keys.End = static_cast<std::size_t>(Count);
    }
    Byte = Keys.Block[Keys.Start++];
    return true;
}

bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column) {
    if (!InForeground())
        return false;
    EnterAnswerMode();
    WriteAll(OutputFd, "\x1b[6n", 4);
    const long long Deadline = DeadlineAfter(PositionWaitMilliseconds);
    Text Bytes;
    std::size_t Report = 0;
    bool Answered = false;
    char Byte;
    while (!Answered && ReadByteBefore(Keys.Fd, Deadline, Byte)) {
        Bytes += Byte;
        Answered = EndsWithPositionReport(Bytes, Row, Column, Report);
    }
    Keys.TypedAhead.append(Bytes, 0, Answered ? Report : Bytes.size());
    ApplyConsoleMode();
    return Answered;
}

void GiveBackKeys(KeyInput& Keys) {
    if (InForeground())
        for (const char Byte : Keys.TypedAhead)
            if (ioctl(Keys.Fd, TIOCSTI, &Byte) != 0)
                break;
    Keys.TypedAhead.clear();
}

} // namespace zank
