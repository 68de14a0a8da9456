#pragma once

#include <array>
#include <cstddef>

#include "services/text.hpp"

namespace zank {

// What the console reads: keystrokes from the terminal, bytes of a redirected standard input,
// and the terminal's answers to the console's requests, which are never keys.
struct KeyInput {
    int Fd = 0;
    Text Pending; // read from the terminal and not taken yet: the rest of a keystroke or answer
    // The answers that the terminal owes, and when they were asked for.
    int PositionsOwed = 0;
    int AttributesOwed = 0;
    long long AskedAt = 0;
    std::array<char, 4096> Block; // a redirected standard input's bytes, from Start to End
    std::size_t Start = 0;
    std::size_t End = 0;
    bool Ended = false; // the redirected standard input has run out
};

void StartKeyInput(KeyInput& Keys, int Fd);

// One keystroke's key text, the empty text when none waits; every key typed after it stays
// queued, and an answer that the terminal owed is taken and dropped.
Text TakeTerminalKey(KeyInput& Keys);
// Waits until a byte comes from the terminal; false when it has hung up or the wait was
// interrupted too often.
bool AwaitKey(KeyInput& Keys);

enum class StreamByte { Taken, NoneYet, Ended };
// The next byte of a redirected standard input when one is there; the input is never waited for.
// Once it has ended, it stays Ended.
StreamByte TakeStreamByte(KeyInput& Keys, char& Byte);

// Asks the terminal on OutputFd where its cursor stands, and what it is: a terminal that answers
// the second question and not the first will not answer the first. Asked only when no key waits
// in the terminal's queue, so that no key typed ahead is read; the bytes typed while the answer
// comes are given back to the terminal at once, in order. Waits at most half a second; false
// without the position. An answer still owed is taken wherever the terminal is read.
bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column);

// The way out: an answer still owed is waited for until Deadline, at most two seconds after it
// was asked for, and dropped; what was read and not taken goes back to the terminal's queue for
// the next program, where the system allows it.
void LeaveKeyInput(KeyInput& Keys, long long Deadline);
// The latest deadline that LeaveKeyInput needs.
long long OwedAnswersDeadline(const KeyInput& Keys);

} // namespace zank
