#include "console/keyboard.hpp"

#include <algorithm>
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
constexpr int AnswerWaitMilliseconds = 500;
// A terminal answers in the order asked, so the second answer follows the first at once.
constexpr int SecondAnswerMilliseconds = 100;
constexpr int OwedAnswerMilliseconds = 2000;
constexpr std::size_t LongestKeystroke = 16;

// One byte from Fd if one comes before Deadline (a steady clock reading); a signal that comes
// meanwhile is acted on, and the wait goes on for the time left.
bool ReadByteBefore(int Fd, long long Deadline, char& Byte) {
    pollfd Readable{Fd, POLLIN, 0};
    const int Ready =
        RetryInterrupted([&] { return poll(&Readable, 1, MillisecondsUntil(Deadline)); });
    if (Ready <= 0 || (Readable.revents & POLLIN) == 0)
        return false;
    return RetryInterrupted([&] { return read(Fd, &Byte, 1); }) == 1;
}

bool AnswersOwed(const KeyInput& Keys) {
    return Keys.PositionsOwed + Keys.AttributesOwed > 0;
}

bool ReadMore(KeyInput& Keys, long long Deadline) {
    char Byte;
    if (!ReadByteBefore(Keys.Fd, Deadline, Byte))
        return false;
    Keys.Pending += Byte;
    return true;
}

int& OwedOf(KeyInput& Keys, AnswerKind Kind) {
    return Kind == AnswerKind::Position ? Keys.PositionsOwed : Keys.AttributesOwed;
}

// An answer at the front of what was read, taken off; its kind, None when there is none. What
// the terminal is, it says only when the console asks; where its cursor stands looks like a key
// of some terminals (Shift-F3), so that answer is taken only while one is owed.
TerminalAnswer TakeOwedAnswer(KeyInput& Keys) {
    const TerminalAnswer Answer = AnswerAtFront(Keys.Pending);
    if (Answer.Kind == AnswerKind::None ||
        (Answer.Kind == AnswerKind::Position && Keys.PositionsOwed == 0))
        return {};
    if (OwedOf(Keys, Answer.Kind) > 0)
        --OwedOf(Keys, Answer.Kind);
    // The answers come in the order asked: the attributes without the position say that the
    // position will not come.
    if (Answer.Kind == AnswerKind::Attributes)
        Keys.PositionsOwed = 0;
    Keys.Pending.erase(0, Answer.Length);
    return Answer;
}

// Whether what was read begins with something whose rest is still to come: a keystroke's, or,
// while an answer is owed, an answer's.
bool FrontIncomplete(const KeyInput& Keys) {
    return KeystrokeLength(Keys.Pending) == 0 || (AnswersOwed(Keys) && BeginsAnswer(Keys.Pending));
}

void CompleteFront(KeyInput& Keys) {
    while (Keys.Pending.size() < LongestKeystroke && FrontIncomplete(Keys) &&
           ReadMore(Keys, DeadlineAfter(KeyByteWaitMilliseconds))) {
    }
}

// The length of the keystroke at the front of what was read; all of it when it never came whole.
std::size_t FrontKeystrokeLength(const KeyInput& Keys) {
    const std::size_t Length = KeystrokeLength(Keys.Pending);
    return Length == 0 || Length > Keys.Pending.size() ? Keys.Pending.size() : Length;
}

int BytesQueued(int Fd) {
    int Count = 0;
    return ioctl(Fd, FIONREAD, &Count) == 0 ? Count : 0;
}

// Bytes read from the terminal and not the program's go back to its queue, unchanged: with the
// keys that act (Ctrl-C, Ctrl-S, Ctrl-Z and the like) only bytes while they go back.
void GiveBack(int Fd, TextView Bytes) {
    if (Bytes.empty() || !InForeground())
        return;
    EnterGiveBackMode();
    for (const char Byte : Bytes)
        if (ioctl(Fd, TIOCSTI, &Byte) != 0)
            break;
    ApplyConsoleMode();
}

// Sorts out what was read while answers are owed: owed answers are dropped, the position
// noted; the user's keystrokes go to Typed. What may still be an answer stays.
void SortOutAnswers(KeyInput& Keys, Text& Typed, int& Row, int& Column, bool& Positioned) {
    while (!Keys.Pending.empty() && !(AnswersOwed(Keys) && BeginsAnswer(Keys.Pending))) {
        const TerminalAnswer Answer = TakeOwedAnswer(Keys);
        if (Answer.Kind == AnswerKind::Position) {
            Row = Answer.Row;
            Column = Answer.Column;
            Positioned = true;
        }
        if (Answer.Kind != AnswerKind::None)
            continue;
        const std::size_t Length = FrontKeystrokeLength(Keys);
        Typed.append(Keys.Pending, 0, Length);
        Keys.Pending.erase(0, Length);
    }
}

} // namespace

void StartKeyInput(KeyInput& Keys, int Fd) {
    Keys.Fd = Fd;
    Keys.Pending.clear();
    Keys.PositionsOwed = 0;
    Keys.AttributesOwed = 0;
    Keys.Start = 0;
    Keys.End = 0;
    Keys.Ended = false;
}

Text TakeTerminalKey(KeyInput& Keys) {
    for (;;) {
        if (Keys.Pending.empty() && !ReadMore(Keys, MonotonicNanoseconds()))
            return Text();
        CompleteFront(Keys);
        if (TakeOwedAnswer(Keys).Kind != AnswerKind::None)
            continue;
        const std::size_t Length = FrontKeystrokeLength(Keys);
        const Text Key = DecodeKeystroke(TextView(Keys.Pending).substr(0, Length));
        Keys.Pending.erase(0, Length);
        return Key;
    }
}

bool AwaitKey(KeyInput& Keys) {
    if (!Keys.Pending.empty())
        return true;
    pollfd Readable{Keys.Fd, POLLIN, 0};
    return RetryInterrupted([&] { return poll(&Readable, 1, -1); }) > 0 &&
           (Readable.revents & POLLIN) != 0;
}

StreamByte TakeStreamByte(KeyInput& Keys, char& Byte) {
    if (Keys.Ended)
        return StreamByte::Ended;
    if (Keys.Start == Keys.End) {
        pollfd Readable{Keys.Fd, POLLIN, 0};
        const int Ready = RetryInterrupted([&] { return poll(&Readable, 1, 0); });
        if (Ready == 0)
            return StreamByte::NoneYet;
        const ssize_t Count =
            Ready < 0 || (Readable.revents & POLLNVAL) != 0 ? 0 : RetryInterrupted([&] {
                return read(Keys.Fd, Keys.Block.data(), Keys.Block.size());
            });
        if (Count <= 0) {
            Keys.Ended = true; // a read that signals keep interrupting ends it too
            return StreamByte::Ended;
        }
        Keys.Start = 0;
        Keys.End = static_cast<std::size_t>(Count);
    }
    Byte = Keys.Block[Keys.Start++];
    return StreamByte::Taken;
}

bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column) {
    if (!InForeground() || !Keys.Pending.empty())
        return false;
    // Counted without line editing, so that a line begun and not yet ended counts too.
    EnterAnswerMode();
    if (BytesQueued(Keys.Fd) > 0) {
        ApplyConsoleMode();
        return false;
    }
    WriteAll(OutputFd, "\x1b[6n\x1b[c", 7);
    ++Keys.PositionsOwed;
    ++Keys.AttributesOwed;
    Keys.AskedAt = MonotonicNanoseconds();
    long long Deadline = DeadlineAfter(AnswerWaitMilliseconds);
    bool Positioned = false;
    Text Typed;
    while (AnswersOwed(Keys) && ReadMore(Keys, Deadline)) {
        const bool Before = Positioned;
        SortOutAnswers(Keys, Typed, Row, Column, Positioned);
        if (Positioned && !Before)
            Deadline = std::min(Deadline, DeadlineAfter(SecondAnswerMilliseconds));
    }
    if (Positioned)
        Keys.AttributesOwed = 0; // not a question that this terminal answers, or answered late
    GiveBack(Keys.Fd, Typed);
    ApplyConsoleMode();
    return Positioned;
}

long long OwedAnswersDeadline(const KeyInput& Keys) {
    return AnswersOwed(Keys) ? Keys.AskedAt + OwedAnswerMilliseconds * 1'000'000LL : 0;
}

void LeaveKeyInput(KeyInput& Keys, long long Deadline) {
    if (AnswersOwed(Keys) && InForeground()) {
        EnterAnswerMode();
        Text Typed;
        int Row = 0;
        int Column = 0;
        bool Positioned = false;
        const long long Until = std::min(Deadline, OwedAnswersDeadline(Keys));
        while (AnswersOwed(Keys) && ReadMore(Keys, Until))
            SortOutAnswers(Keys, Typed, Row, Column, Positioned);
        if (AnswersOwed(Keys) && BeginsAnswer(Keys.Pending))
            Keys.Pending.clear(); // the rest of an answer that did not come whole
        Keys.Pending.insert(0, Typed);
    }
    GiveBack(Keys.Fd, Keys.Pending);
    Keys.Pending.clear();
    Keys.PositionsOwed = 0;
    Keys.AttributesOwed = 0;
}

} // namespace zank
