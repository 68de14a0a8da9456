#pragma once

#include <cstddef>

#include "services/text.hpp"

namespace zank {

// What a terminal sends, split into units by the grammar of its sequences: a control sequence,
// ESC [ then parameter bytes (0x30 to 0x3F), intermediate bytes (0x20 to 0x2F) and a final byte
// (0x40 to 0x7E), of any length up to LongestSequence; ESC O and one byte; the Linux console's
// ESC [ [ and a letter; ESC alone, before any other byte; a UTF-8 character; or one byte. A unit
// is a keystroke or one of the terminal's answers.
constexpr std::size_t LongestSequence = 256;

// The number of bytes of the unit that Bytes begin with; 0 while it has not come whole. A
// sequence broken by a byte that fits it nowhere ends before that byte; one that runs past
// LongestSequence ends there.
std::size_t UnitLength(TextView Bytes);

// The key text of one keystroke's bytes: one character code, or code 0 and a PC scan code for
// a key that carries no character (function keys, cursor keys and the like). A character typed
// as UTF-8 gives its code page 437 code when it has one.
Text DecodeKeystroke(TextView Keystroke);

// The terminal's answers to the console's question: where its cursor stands, ESC [ row ;
// column R to ESC [ 6 n, and what the terminal is, ESC [ ? ... c to ESC [ c.
enum class AnswerKind { None, Position, Attributes };
struct TerminalAnswer {
    AnswerKind Kind = AnswerKind::None;
    int Row = 0;
    int Column = 0;
};
// What a whole unit is as an answer; Kind None when it is none.
TerminalAnswer AnswerOf(TextView Unit);
// Whether Bytes, the beginning of a unit that has not come whole, may still become an answer.
bool MayBecomeAnswer(TextView Bytes);

} // namespace zank
