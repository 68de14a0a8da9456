#pragma once

#include <array>
#include <cstddef>

#include "services/text.hpp"

namespace zank {

// What the console reads: keystrokes from the terminal, bytes of a redirected standard input,
// and the terminal's answers to the console's question, which are never keys.
//
// Every byte read from the terminal passes through here, split into units by the grammar of
// its sequences (console/key_decoding.hpp). The question asks where the cursor stands and what
// the terminal is; the second answer, the device attributes, comes last. Until it comes, for at
// most two seconds after the question and, while an answer is on its way byte by byte, two
// seconds after its last byte, the answers are awaited: whatever is read meanwhile has its
// answers dropped and its keys held, and where keys can be given back the terminal rests in
// its polling mode, so that what comes is seen at once and read as typed. Then the question is
// closed: what is queued behind the answers is read as well where it can be given back, and
// every key read and not taken goes back to the terminal's queue in one go (TIOCSTI), in the
// order typed. Past the bound nothing is awaited, and the closing looks once more at what is
// queued, only where it can give it back. Where the system refuses to give bytes back, the keys
// typed while the answers were on their way are lost, and no others.
struct KeyInput {
    int Fd = 0;
    // Read from the terminal and neither taken nor given back: whole keys, in the order typed,
    // then perhaps the beginning of a unit still to come. An owed answer leaves it as soon as it
    // is whole.
    Text Read;
    // The answers that the question is owed, and until when they are awaited (a steady clock
    // reading).
    bool PositionOwed = false;
    bool AttributesOwed = false;
    long long AwaitedUntil = 0;
    // Where the position answer said the cursor stands.
    bool Positioned = false;
    int Row = 0;
    int Column = 0;
    std::array<char, 4096> Block; // a redirected standard input's bytes, from Start to End
    std::size_t Start = 0;
    std::size_t End = 0;
    bool Ended = false; // the redirected standard input has run out
};

void StartKeyInput(KeyInput& Keys, int Fd);

// One keystroke's key text, the empty text when none waits; every key typed after it stays
// queued, and an owed answer is dropped. While the answers are awaited, the beginning of a
// sequence waits for its rest until a later poll.
Text TakeTerminalKey(KeyInput& Keys);
// Waits until a byte comes from the terminal, or until it is time to poll again; false when the
// terminal has hung up or the wait was interrupted too often.
bool AwaitKey(KeyInput& Keys);

// The next byte of a redirected standard input when one is there; the input is never waited for.
// False when none is there yet, or when the input has ended: Keys.Ended then says so, and stays.
bool TakeStreamByte(KeyInput& Keys, char& Byte);

// Asks the terminal on OutputFd where its cursor stands, and what it is: ESC [ 6 n ESC [ c.
// Asked only in the foreground, in a mode of the console's own, and when nothing waits in the
// terminal's queue, so that no key typed ahead is read. Waits at most half a second for the
// position; false without it.
bool AskCursorPosition(int OutputFd, KeyInput& Keys, int& Row, int& Column);

// Between key polls: what came while the answers are awaited is read; once they are in, or
// past the bound, the question is closed.
void LookForAnswers(KeyInput& Keys);

// The end of a key wait, which leaves the keyboard mode: the keys typed during it and not taken
// reach the next program as it would have read them, given back in the mode found where they
// can be, and else left as typed.
void LeaveKeyWait(KeyInput& Keys);

// A stop and the way out: the answers still awaited are waited for (unless Wait is false, as
// in an end by a signal), the question is closed, and every key read and not taken goes back.
void SettleAnswers(KeyInput& Keys, bool Wait);

} // namespace zank
