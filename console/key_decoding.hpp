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

// Whether Bytes end with a cursor position report, ESC [ row ; column R: the terminal's answer
// to ESC [ 6 n. Start is where the report begins; the bytes before it are keys typed ahead.
bool EndsWithPositionReport(TextView Bytes, int& Row, int& Column, std::size_t& Start);

} // namespace zank
