#pragma once

#include "console/output_block.hpp"
#include "console/window.hpp"

namespace zank {

// A terminal that knows no cursor sequences (TERM=dumb, an editor's shell buffer): it is sent
// glyphs, carriage returns and line feeds only. The row that the cursor stands on is written
// again from its start when it changed; the rows before it were sent as they were left.
struct PlainView {
    int Row = 0;                  // the window row that the terminal's line shows
    WindowRow Cells = ForeignRow; // what that line shows
    int Length = 0;               // how many columns of it were written
};

// The view of a terminal that stands at the start of a fresh line, as the window starts.
void StartPlainView(PlainView& Shown, ConsoleWindow& Window);
// Sends what changed in the window since the last refresh.
void RefreshPlainTerminal(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block);
// The row about to leave the window reaches the terminal first.
void SendPlainBeforeScroll(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block);

} // namespace zank
