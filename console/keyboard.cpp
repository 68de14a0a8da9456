#include "console/keyboard.hpp"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/clock.hpp"
#include "console/key_decoding.hpp"
#include "console/output_block.hpp"
#include "console/signals.hpp"
#include "console/terminal_modes.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr int KeyByteWaitMilliseconds = 30; // for the rest of a key's bytes
constexpr int PositionWaitMilliseconds = 500;
constexpr int AnswersBoundMilliseconds = 2000;
constexpr std::size_t MostBytesQueued = 16384; // read at a closing, to be given back
constexpr char Escape = '\x1b';

// One byte from Fd if one comes before Deadline (a steady clock reading); a signal that comes
// meanwhile is acted on, and the wait goes on for the time left, but not once an end by a
// signal has begun.
bool ReadByteBefore(int Fd, long long Deadline, char& Byte) {
    pollfd Readable{Fd, POLLIN, 0};
    const int Ready = RetryInterrupted(
        [&] { return poll(&Readable, 1, EndingWatched() ? 0 : MillisecondsUntil(Deadline)); });
    if (Ready <= 0 || (Readable.revents & POLLIN) == 0)
        return false;
    return RetryInterrupted([&] { return read(Fd, &Byte, 1); }) == 1;
}

bool Awaited(const KeyInput& Keys) {
    return Keys.AttributesOwed && MonotonicNanoseconds() < Keys.AwaitedUntil;
}

// What the terminal is, it says only when asked, so that answer is never a key; it comes last,
// and nothing is owed after it. Where the cursor stands is also a key of some terminals
// (Shift-F3), so that answer is dropped only while it is owed.
bool DropIfOwed(KeyInput& Keys, TextView Unit) {
    const TerminalAnswer Answer = AnswerOf(Unit);
    if (Answer.Kind == AnswerKind::Attributes) {
        Keys.PositionOwed = false;
        Keys.AttributesOwed = false;
        AwaitAnswers(false);
        return true;
    }
    if (Answer.Kind != AnswerKind::Position || !Keys.PositionOwed)
        return false;
    Keys.PositionOwed = false;
    Keys.Positioned = true;
    Keys.Row = Answer.Row;
    Keys.Column = Answer.Column;
    return true;
}

// Where the unit that has not come whole begins in what was read; its size when none.
std::size_t UnfinishedFrom(const KeyInput& Keys) {
    std::size_t At = 0;
    while (At < Keys.Read.size()) {
        const std::size_t Length = UnitLength(TextView(Keys.Read).substr(At));
        if (Length == 0)
            break;
        At += Length;
    }
    return At;
}

// Gives where the unit that has not come whole begins, as UnfinishedFrom.
std::size_t DropOwedAnswers(KeyInput& Keys) {
    std::size_t At = 0;
    while (At < Keys.Read.size()) {
        const TextView Rest = TextView(Keys.Read).substr(At);
        const std::size_t Length = UnitLength(Rest);
        if (Length == 0)
            return At;
        if (DropIfOwed(Keys, Rest.substr(0, Length)))
            Keys.Read.erase(At, Length);
        else
            At += Length;
    }
    return At;
}

// An answer still on its way, byte by byte, keeps the answers awaited.
void SortOut(KeyInput& Keys) {
    const std::size_t Unfinished = DropOwedAnswers(Keys);
    if (Awaited(Keys) && Unfinished < Keys.Read.size() && Keys.Read[Unfinished] == Escape)
        Keys.AwaitedUntil = std::max(Keys.AwaitedUntil, DeadlineAfter(AnswersBoundMilliseconds));
}

bool ReadOneByte(KeyInput& Keys, long long Deadline) {
    char Byte;
    if (!ReadByteBefore(Keys.Fd, Deadline, Byte))
        return false;
    Keys.Read += Byte;
    SortOut(Keys);
    return true;
}

// One byte at a time, so that the reading stops right after the last answer: the keys typed
// after it stay queued. With Wait, until the answers are in or the bound passes.
void ReadWhileAwaited(KeyInput& Keys, bool Wait) {
    while (Awaited(Keys) && ReadOneByte(Keys, Wait ? Keys.AwaitedUntil : MonotonicNanoseconds())) {
    }
}

int BytesQueued(int Fd) {
    int Count = 0;
    return ioctl(Fd, FIONREAD, &Count) == 0 ? Count : 0;
}

void ReadEverythingQueued(KeyInput& Keys) {
    char Bytes[1024];
    while (Keys.Read.size() < MostBytesQueued) {
        const std::size_t Queued = static_cast<std::size_t>(BytesQueued(Keys.Fd));
        if (Queued == 0)
            return;
        const ssize_t Count =
            RetryInterrupted([&] { return read(Keys.Fd, Bytes, std::min(Queued, sizeof Bytes)); });
        if (Count <= 0)
            return;
        Keys.Read.append(Bytes, static_cast<std::size_t>(Count));
    }
}

// Whether bytes can be given back to the terminal's queue: the system checks the right to do
// it before it reads the byte, so a byte that is not there at all tells without giving any.
bool GiveBackAllowed(int Fd) {
    return ioctl(Fd, TIOCSTI, nullptr) != 0 && errno == EFAULT;
}

// Bytes read from the terminal and not the program's go back to its queue in one go, in the
// mode found, as the terminal would have delivered them.
void GiveBack(int Fd, TextView Bytes) {
    if (Bytes.empty() || !InForeground())
        return;
    EnterGiveBackMode();
    for (const char Byte : Bytes)
        if (ioctl(Fd, TIOCSTI, &Byte) != 0)
            break;
    ApplyConsoleMode();
}

// The beginning of an answer that never came whole is no key; a lone ESC is.
void DropUnfinishedAnswer(KeyInput& Keys) {
    const std::size_t Unfinished = UnfinishedFrom(Keys);
    const TextView Tail = TextView(Keys.Read).substr(Unfinished);
    if (Tail.size() >= 2 && MayBecomeAnswer(Tail))
        Keys.Read.resize(Unfinished);
}

// The question is over. What is queued behind its answers is read as well, where it can go
// back, so that the keys go back in the order typed; then every key read and not taken goes
// back at once, and nothing is owed any more.
void CloseQuestion(KeyInput& Keys) {
    if (InForeground()) {
        EnterAnswerMode();
        if (GiveBackAllowed(Keys.Fd))
            ReadEverythingQueued(Keys);
        DropOwedAnswers(Keys);
    }
    DropUnfinishedAnswer(Keys);
    Keys.PositionOwed = false;
    Keys.AttributesOwed = false;
    AwaitAnswers(false);
    GiveBack(Keys.Fd, Keys.Read);
    Keys.Read.clear();
    ApplyConsoleMode();
}

// Once the bound has passed, the terminal rests in the console's mode again.
void NoteBound(const KeyInput& Keys) {
    if (Keys.AttributesOwed && !Awaited(Keys))
        AwaitAnswers(false);
}

Text TakeKey(KeyInput& Keys, std::size_t Length) {
    const Text Key = DecodeKeystroke(TextView(Keys.Read).substr(0, Length));
    Keys.Read.erase(0, Length);
    return Key;
}

} // namespace

void StartKeyInput(KeyInput& Keys, int Fd) {
    Keys.Fd = Fd;
    Keys.Read.clear();
    Keys.PositionOwed = false;
    Keys.AttributesOwed = false;
    Keys.Positioned = false;
    Keys.Start = 0;
    Keys.End = 0;
    Keys.Ended = false;
}

Text TakeTerminalKey(KeyInput& Keys) {
    NoteBound(Keys);
    for (;;) {
        if (const std::size_t Length = UnitLength(Keys.Read); Length > 0)
            return TakeKey(Keys, Length);
        if (ReadOneByte(Keys, MonotonicNanoseconds()))
            continue;
        if (Keys.Read.empty() || (Awaited(Keys) && Keys.Read[0] == Escape))
            return Text();
        if (ReadOneByte(Keys, DeadlineAfter(KeyByteWaitMilliseconds)))
            continue;
        // It never came whole: the bytes are one key, unless they began a late answer.
        if (Keys.AttributesOwed && Keys.Read.size() >= 2 && MayBecomeAnswer(Keys.Read)) {
            Keys.Read.clear();
            return Text();
        }
        return TakeKey(Keys, Keys.Read.size());
    }
}

bool AwaitKey(KeyInput& Keys) {
    if (UnitLength(Keys.Read) > 0)
        return true;
    pollfd Readable{Keys.Fd, POLLIN, 0};
    const int Ready = RetryInterrupted([&] {
        return poll(&Readable, 1, Awaited(Keys) ? MillisecondsUntil(Keys.AwaitedUntil) : -1);
    });
    if (Ready < 0 || (Readable.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return false;
    return true;
}

bool TakeStreamByte(KeyInput& Keys, char& Byte) {
    if (Keys.Ended)
        return false;
    if (Keys.Start == Keys.End) {
        pollfd Readable{Keys.Fd, POLLIN, 0};
        const int Ready = RetryInterrupted([&] { return poll(&Readable, 1, 0); });
        if (Ready == 0)
            return false;
        const ssize_t Count =
            Ready < 0 || (Readable.revents & POLLNVAL) != 0 ? 0 : RetryInterrupted([&] {
                return read(Keys.Fd, Keys.Block.data(), Keys.Block.size());
            });
        if (Count <= 0) {
            Keys.Ended = true; // a read that signals keep interrupting ends it too
            return false;
        }
        Keys.Start = 0;
        Keys.End = static_cast<std::size_t>(Count);
    }
    Byte = Keys.Block[Keys.Start++];
    return true;
}

bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column) {
    // Only in a mode of its own can the console see an answer that does not end a line.
    if (!InForeground() || !TerminalModeOwned() || !Keys.Read.empty() || Keys.AttributesOwed)
        return false;
    // Counted without line editing, so that a line begun and not yet ended counts too.
    EnterAnswerMode();
    if (BytesQueued(Keys.Fd) > 0) {
        ApplyConsoleMode();
        return false;
    }
    WriteAll(OutputFd, "\x1b[6n\x1b[c", 7);
    Keys.PositionOwed = true;
    Keys.AttributesOwed = true;
    Keys.Positioned = false;
    Keys.AwaitedUntil = DeadlineAfter(AnswersBoundMilliseconds);
    // Where no key can go back, the keys typed from now on are better left in the mode found.
    AwaitAnswers(GiveBackAllowed(Keys.Fd));
    const long long Deadline = DeadlineAfter(PositionWaitMilliseconds);
    while (Keys.PositionOwed && ReadOneByte(Keys, Deadline)) {
    }
    ReadWhileAwaited(Keys, false); // the attributes that came with the position
    if (!Keys.AttributesOwed)
        CloseQuestion(Keys);
    ApplyConsoleMode();
    Row = Keys.Row;
    Column = Keys.Column;
    return Keys.Positioned;
}

void LookForAnswers(KeyInput& Keys) {
    if (InKeyMode() || (!Keys.AttributesOwed && Keys.Read.empty()))
        return;
    if (Awaited(Keys) && InForeground()) {
        EnterAnswerMode();
        ReadWhileAwaited(Keys, false);
        ApplyConsoleMode();
    }
    if (!Awaited(Keys))
        CloseQuestion(Keys);
}

void LeaveKeyWait(KeyInput& Keys) {
    if (!InKeyMode())
        return;
    // Read in the keyboard mode, given back once it is left, so that the line editing of the
    // mode found takes the bytes from the start of a line.
    const bool GivingBack = !Keys.AttributesOwed && InForeground() && BytesQueued(Keys.Fd) > 0 &&
                            GiveBackAllowed(Keys.Fd);
    if (GivingBack)
        ReadEverythingQueued(Keys);
    LeaveKeyMode();
    if (Keys.AttributesOwed || Keys.Read.empty())
        return;
    DropOwedAnswers(Keys);
    GiveBack(Keys.Fd, Keys.Read);
    Keys.Read.clear();
}

void SettleAnswers(KeyInput& Keys, bool Wait) {
    if (Keys.AttributesOwed && InForeground()) {
        EnterAnswerMode();
        ReadWhileAwaited(Keys, Wait);
    }
    if (Keys.AttributesOwed || !Keys.Read.empty())
        CloseQuestion(Keys);
}

} // namespace zank
