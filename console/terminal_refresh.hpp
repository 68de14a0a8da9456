#pragma once

#include <vector>

#include "console/output_block.hpp"
#include "console/window.hpp"

namespace zank {

// What the terminal shows, as far as the console knows, in the rows that the window takes,
// and where its cursor stands. A terminal narrower than the window's rows takes each of them on
// Fold rows of its own, Width cells of the row on each: window cell (r, c) stands on terminal
// row (r - 1) * Fold + (c - 1) / Width + 1, column (c - 1) % Width + 1, and the cells of the
// last of those rows past the window row's end are blank, or the terminal's own where the
// row's last cell is.
struct TerminalView {
    std::vector<WindowRow> Rows; // the terminal's rows 1 to LastRow, Width cells each
    int LastRow = DefaultScreenRows - 1;
    int Width = ScreenWidth;
    int Fold = 1;
    int Row = DefaultScreenRows; // 0: not known
    int Column = 1; // Width + 1: the last column was just written, the wrap pending; 0: not known
    bool RegionUsed = false; // a scroll region was sent
};

// The view of a terminal whose cursor stands at Row and Column, nothing of it known, whose
// rows are Width columns wide, Fold of them for each of the window's rows.
void StartTerminalView(TerminalView& Shown, const ConsoleWindow& Window, int Row, int Column,
                       int Width, int Fold);

// Sends what changed in the window since the last refresh: its scrolls, the cells that
// differ, the bell, and the cursor's place.
void RefreshTerminal(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// The terminal's scroll region back to the whole screen, and the cursor where it stood; once,
// when a region was set since.
void ResetScrollRegion(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// A row about to leave the window, and the last row that is about to move up, reach the
// terminal first: the scrollback then holds what was written, in the order written.
void SendBeforeScroll(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// The whole screen of ScreenRows rows scrolls up Count rows, its top rows into the scrollback
// and blank rows in at its bottom.
void ScrollWholeScreen(TerminalView& Shown, OutputBlock& Block, int ScreenRows, int Count);
// The terminal's rows above its row Row scroll up Count rows, their top rows into the
// scrollback; Row and the rows below stay. Above row 2, rows 1 and 2 scroll.
void ScrollRowsAbove(TerminalView& Shown, OutputBlock& Block, int Row, int Count);

} // namespace zank
