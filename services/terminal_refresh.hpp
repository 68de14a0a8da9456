#pragma once

#include <vector>

#include "services/console_output.hpp"
#include "services/console_window.hpp"

namespace zank {

// What the terminal shows, as far as the console knows, in the window's own rows.
struct TerminalView {
    std::vector<WindowRow> Rows;
    int LastRow = WindowRows;
    int Row = WindowRows;
    int Column = 1;          // PastEnd: column 80 was just written and the wrap is pending
    int TopRow = WindowRows; // rows above it need not exist on the terminal: it started there
};

// The view of a terminal that shows the window as it stands before any output.
void StartTerminalView(TerminalView& Shown, const ConsoleWindow& Window);

// Sends what changed in the window since the last refresh: its scrolls, the cells that
// differ, the bell, and the cursor's place.
void RefreshTerminal(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

// A row about to leave the window, and the last row that is about to move up, reach the
// terminal first: the scrollback then holds what was written, in the order written.
void SendBeforeScroll(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block);

} // namespace zank
