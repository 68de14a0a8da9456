#pragma once

// The line rules: how a channel open for line input hands out the lines of its file.
#include <cstddef>

#include "services/file_channel.hpp"
#include "services/text.hpp"

namespace zank {

// A file for line input is read in blocks of this size.
constexpr std::size_t InputBlockSize = 1 << 16;
// How far past the byte 26 that ends a file the reader looks for text that the mark left out.
constexpr std::size_t MarkLookAhead = 1 << 16;

// True when File has no further byte to hand out: its end, or the byte 26, which ends it for
// good. Meeting the mark, the reader reads on past it, up to MarkLookAhead bytes, once, and sets
// File.TextAfterMark.
bool AtEndOf(FileChannel& File);
// The next line of File, without its line end, into Line, whose storage is kept from line to
// line. A CR LF, a CR alone or a LF alone ends a line; bytes 0 are dropped; the end of the file
// ends the last line. Fails with 62 when no byte is left, and with 5 on a line longer than
// MaxTextLength.
void ReadLineOf(FileChannel& File, Text& Line);

} // namespace zank
