#pragma once

#include <vector>

#include "console/output_block.hpp"
#include "console/window.hpp"

namespace zank {

// A terminal that knows no cursor sequences (TERM=dumb, an editor's shell buffer): it is sent
// glyphs, carriage returns and line feeds only, so it holds a transcript of lines of which only
// the last can be written again, from its start. The last line sent for each of the window's
// rows down to the cursor's shows the row as the window holds it, and those lines stand in the
// window's order after the rows that scrolled away, though not always next to each other:
// where the window changed above the terminal's last line, the rows from the first that
// changed are sent again on new lines. A row that the program never wrote is the terminal's
// own line, above in the transcript already, and is not sent.
struct PlainView {
    // What the lines show of each window row, up to Line: row r at Sent[(Top + r - 1) % size],
    // so that a scroll moves Top alone.
    std::vector<WindowRow> Sent;
    int Top = 0;
    int Line = 0;   // the window row on the terminal's last line; 0: none of them
    int Length = 0; // the columns of that line up to its last that is not blank
    int Column = 0; // the columns of that line that the terminal's cursor passed
};

// The view of a terminal that stands at the start of a fresh line, as the window starts.
void StartPlainView(PlainView& Shown, ConsoleWindow& Window);
// The window took a new size (ReshapeWindow) after everything owed was sent: its row Row is
// what its row Row + Shift was, and the lines that show the rows kept show them still.
void ReshapePlainView(PlainView& Shown, const ConsoleWindow& Window, int Shift);
// Sends what changed in the window since the last refresh.
void RefreshPlainTerminal(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block);
// The top row reaches the terminal as it stands, after the rows that left the window before
// it, before it leaves the window too.
void SendPlainBeforeScroll(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block);

} // namespace zank
