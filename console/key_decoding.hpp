#pragma once

#include "services/text.hpp"

namespace zank {

// The number of bytes of the keystroke that Bytes begins with: one byte, an escape sequence
// (ESC [ ... or ESC O ...) or a UTF-8 character; 0 while those bytes are still incomplete.
std::size_t KeystrokeLength(TextView Bytes);

// The key text of one keystroke's bytes: one character code, or code 0 and a PC scan code for
// a key that carries no character (function keys, cursor keys and the like). A character typed
// as UTF-8 gives its code page 437 code when it has one.
Text DecodeKeystroke(TextView Keystroke);

// The terminal's answers to the console's requests: where its cursor stands, ESC [ row ; column R
// to ESC [ 6 n, and what the terminal is, ESC [ ? ... c to ESC [ c. An answer whose ESC was
// taken on its own counts as one too.
enum class AnswerKind { None, Position, Attributes };
struct TerminalAnswer {
    AnswerKind Kind = AnswerKind::None;
    std::size_t Length = 0;
    int Row = 0;
    int Column = 0;
};
// The answer that Bytes begin with; Kind None when they begin with none, or with one that has
// not come whole yet.
TerminalAnswer AnswerAtFront(TextView Bytes);
// Whether Bytes are the beginning of an answer that has not come whole yet.
bool BeginsAnswer(TextView Bytes);

} // namespace zank
