#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/output_block.hpp"
#include "services/text.hpp"

// The console's model: the output window in screen mode, the stream column in stream mode.
namespace zank {

// Every column that the program uses assumes 80 columns, whatever the terminal's width; the
// rows are the terminal's own, 25 when it cannot say (and in stream mode).
constexpr int ScreenWidth = 80;
constexpr int DefaultScreenRows = 25;
// The column after a character was written into the row's last column: no columns are left,
// and the next character or line end goes to the next row first.
constexpr int PastEnd = ScreenWidth + 1;
constexpr int TabWidth = 8;
// The first code that is one more character everywhere: the bytes below it may act.
constexpr unsigned char FirstPlainCode = 32;

// The fit rule: a text longer than the columns left on its row starts on the next row, unless
// it stands at column 1 already. Past the end of a row (the stream column runs on past it) no
// columns are left.
constexpr std::size_t ColumnsLeft(int Column) {
    return Column < PastEnd ? static_cast<std::size_t>(PastEnd - Column) : 0;
}
constexpr bool StartsOnNextRow(int Column, std::size_t Length) {
    return Column != 1 && Length > ColumnsLeft(Column);
}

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

// A text at the cursor under the fit rule; its characters by the line-wrap rule.
void PrintWindowText(ConsoleWindow& Window, TextView s);
// The line-wrap rule: a control character acts, any other is placed at the cursor.
void WriteWindowCharacter(ConsoleWindow& Window, unsigned char Code);
void WindowLineEnd(ConsoleWindow& Window);
// A line end unless the cursor stands at column 1 of a row that the program left empty.
void StartFreshRow(ConsoleWindow& Window);

// The redirected standard output: every character one byte, every line end CR LF. The stream
// column stands in for the cursor column in the fit rule.
void PrintStreamText(OutputBlock& Block, int& StreamColumn, TextView s);
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);

} // namespace zank
