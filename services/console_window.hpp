#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "services/console.hpp"
#include "services/console_output.hpp"

namespace zank {

// A window cell holds the character code written there, or ForeignCell: whatever the
// terminal showed there before the program started.
using Cell = std::uint16_t;
constexpr Cell ForeignCell = 256;
constexpr Cell BlankCell = ' ';
using WindowRow = std::array<Cell, ScreenWidth>;
// A row that the program has not written: all of it the terminal's.
inline constexpr WindowRow ForeignRow = [] {
    WindowRow Row{};
    Row.fill(ForeignCell);
    return Row;
}();

// The column after a character was written into the row's last column: no columns are left,
// and the next character or line end goes to the next row first.
constexpr int PastEnd = ScreenWidth + 1;

// The output window of the console: rows 1 to LastRow of the screen, the screen's last row
// (LastRow + 1) left out; its rows and cursor, changed by every call at once.
struct ConsoleWindow {
    int LastRow = DefaultScreenRows - 1;
    std::vector<WindowRow> Rows;
    int Row = DefaultScreenRows - 1;
    int Column = 1;
    // What the terminal still lacks.
    bool Changed = false;
    int PendingScrolls = 0;
    bool PendingBell = false;
    // Called before the window scrolls, while its top row still holds what it held.
    void (*BeforeScroll)() = nullptr;
};

// The window of a screen of ScreenRows rows that the program has not written yet, the cursor
// where the terminal's stood; on the screen's last row the window first scrolls up one row and
// the cursor goes to the window's last row.
void StartWindow(ConsoleWindow& Window, int ScreenRows, int StartRow, int StartColumn);
// The window goes on from row StartRow of the screen: the cursor's row goes there, with what it
// holds, and every other row is the terminal's again.
void MoveWindowTo(ConsoleWindow& Window, int StartRow);
// The line-wrap rule: a control character acts, any other is placed at the cursor.
void WriteWindowCharacter(ConsoleWindow& Window, unsigned char Code);
// A text without control bytes that fits into the rest of the row, at once; false otherwise.
inline bool WritePlainWindowText(ConsoleWindow& Window, TextView s) {
    if (Window.Column == PastEnd ||
        static_cast<std::size_t>(ScreenWidth - Window.Column + 1) < s.size() ||
        HoldsByteBelow(s, FirstPlainCode))
        return false;
    Cell* const Cells = Window.Rows[Window.Row - 1].data() + Window.Column - 1;
    for (std::size_t At = 0; At < s.size(); ++At)
        Cells[At] = static_cast<unsigned char>(s[At]);
    Window.Column += static_cast<int>(s.size());
    Window.Changed = true;
    return true;
}
void WindowLineEnd(ConsoleWindow& Window);

} // namespace zank
