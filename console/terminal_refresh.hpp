#pragma once

#include <vector>

#include "console/output_block.hpp"
#include "console/window.hpp"

namespace zank {

// What the terminal shows, as far as the console knows, in the window's rows, and where its
// cursor stands.
struct TerminalView {
    std::vector<WindowRow> Rows;
    int LastRow = DefaultScreenRows - 1;
    int Width = ScreenWidth;
    int Row = DefaultScreenRows; // 0: not known
    int Column = 1; // Width + 1: the last column was just written, the wrap pending; 0: not known
    bool RegionUsed = false; // a scroll region was sent
};

// The view of a terminal whose cursor stands at Row and Column, nothing of it known.
void StartTerminalView(TerminalView& Shown, const ConsoleWindow& Window, int Row, int Column);

// Sends what changed in the window since the last refresh: its scrolls, the cells that
// differ, the bell, and the cursor's place.
void RefreshTerminal(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// The terminal's scroll region back to the whole screen, and the cursor where it stood; once,
// when a region was set since.
void ResetScrollRegion(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// A row about to leave the window, and the last row that is about to move up, reach the
// terminal first: the scrollback then holds what was written, in the order written.
void SendBeforeScroll(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

} // namespace zank
