#pragma once

#include <array>
#include <cstddef>

#include "services/text.hpp"

namespace zank {

// What the console reads: keystrokes from the terminal, bytes of a redirected standard input,
// and the terminal's answer where its cursor stands.
struct KeyInput {
    int Fd = 0;
    Text TypedAhead; // read with the cursor position's answer, not taken yet
    std::array<char, 4096> Block;
    std::size_t Start = 0;
    std::size_t End = 0;
};

void StartKeyInput(KeyInput& Keys, int Fd);

// One byte from Fd if one comes before Deadline (a steady clock reading); a signal that comes
// meanwhile is acted on, and the wait goes on for the time left.
bool ReadByteBefore(int Fd, long long Deadline, char& Byte);

// One keystroke's key text, the empty text when none waits; every key typed after it stays
// queued.
Text TakeTerminalKey(KeyInput& Keys);
// Whether a key waits now or comes later; false when the input is gone or the wait was
// interrupted too often.
bool AwaitKey(KeyInput& Keys);
// The next byte of a redirected standard input, waiting for it; false at its end.
bool TakeStreamByte(KeyInput& Keys, char& Byte);

// Asks the terminal on OutputFd where its cursor stands and waits for the answer on the
// adopted terminal for about 100 ms; false without an answer. Bytes that come before the
// answer were typed ahead and are kept for the next keystroke.
bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column);

// Puts keys typed ahead, and not taken, back into the terminal's queue for the next program,
// where the system allows it.
void GiveBackKeys(KeyInput& Keys);

} // namespace zank
