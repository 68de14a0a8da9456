#pragma once

#include <cstdint>
#include <initializer_list>

#include "services/file_names.hpp"
#include "services/text.hpp"

namespace zank {

constexpr int HighestChannel = 255;

// Readies the process for its files before the console starts and before any file is
// opened: the files never take the standard descriptors (each of 0, 1 and 2 that is closed
// is opened on /dev/null). When /dev/null cannot be opened the process ends at once with
// status 255.
void StartFiles();

// Binds Channel to the named file. The name is as the user typed it; a failure names it so.
// Reading takes any file but a directory, and a FIFO waits for its writer; an output file that
// is missing is created, and one that is a FIFO waits for its reader.
void OpenFile(TextView Name, int Channel, FileMode Mode);
// Flushes and closes each listed channel that is open; the empty list closes every one. The
// first flush of an output channel empties its file, even when nothing was written.
void CloseFiles(std::initializer_list<int> Channels);
// Closes every output channel whose file is not begun yet (no flush has emptied it) as it
// stands: the file keeps its old content, and the lines written to the channel are dropped.
// For a run that failed, whose output would be cut short, before CloseFiles.
void AbandonUnbegunOutput();
// The next line, without its line end, into Line, whose storage is kept from line to line.
void ReadLine(int Channel, Text& Line);
// True when the channel has no further byte to hand out (end of file or the byte 26). Meeting
// the mark, the line reader first reads on past it, once, for TextAfterMark.
bool AtEnd(int Channel);
// True when a byte 26 ended the channel's file and a byte other than 26, 0, CR and LF stands
// among the bytes after it that the line reader looks at (MarkLookAhead): text that the mark
// left out. Padding is no text.
bool TextAfterMark(int Channel);
void WriteLine(int Channel, TextView Line);

} // namespace zank
