#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/output_block.hpp"
#include "services/text.hpp"
#include "services/word_bytes.hpp"

// The console's model: the output window in screen mode, the stream column in stream mode.
namespace zank {

// Every column that the program uses assumes 80 columns: the rows of the stream, and of a
// terminal that has 80 columns or more. A narrower terminal's window is as wide as the
// terminal, so that rows break where the terminal breaks them. The rows are the terminal's
// own, 25 when it cannot say (and in stream mode).
constexpr int ScreenWidth = 80;
constexpr int NarrowestWindow = 60; // the status row's last field ends in column 60
constexpr int DefaultScreenRows = 25;
// The column after a character was written into an 80-column row's last column: no columns
// are left, and the next character or line end goes to the next row first.
constexpr int PastEnd = ScreenWidth + 1;
constexpr int TabWidth = 8;
// A tab takes the column to the next one that is 1 more than a multiple of TabWidth.
constexpr int NextTabStop(int Column) {
    return (Column - 1) / TabWidth * TabWidth + TabWidth + 1;
}
// The first code that is one more character everywhere: the bytes below it may act.
constexpr unsigned char FirstPlainCode = 32;

// Whether a text of Length characters fits into the rest of a row of Width columns from Column.
// Past the end of a row (the stream column runs on past it) no columns are left.
constexpr bool FitsRow(int Column, std::size_t Length, int Width = ScreenWidth) {
    return Column <= Width + 1 && Length <= static_cast<std::size_t>(Width + 1 - Column);
}
// The fit rule: a text that does not fit into the rest of its row starts on the next row,
// unless it stands at column 1 already.
constexpr bool StartsOnNextRow(int Column, std::size_t Length, int Width = ScreenWidth) {
    return Column != 1 && !FitsRow(Column, Length, Width);
}

// A window cell holds the character code written there, or ForeignCell: whatever the
// terminal showed there before the program started.
using Cell = std::uint16_t; // the width that CopyWidenedUnlessBelow stores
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
    int Width = ScreenWidth;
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

// The column past the end of the window's rows.
inline int ColumnPastEnd(const ConsoleWindow& Window) {
    return Window.Width + 1;
}

// The window of a screen of ScreenRows rows that the program has not written yet, the cursor
// where the terminal's stood; on the screen's last row the window first scrolls up one row and
// the cursor goes to the window's last row. Its rows are Width columns wide.
void StartWindow(ConsoleWindow& Window, int ScreenRows, int StartRow, int StartColumn,
                 int Width = ScreenWidth);
// The window goes on from row StartRow of the screen: the cursor's row goes there, with what it
// holds, and every other row is the terminal's again.
void MoveWindowTo(ConsoleWindow& Window, int StartRow);

// A text at the cursor under the fit rule; its characters by the line-wrap rule.
void PrintWindowText(ConsoleWindow& Window, TextView s);
// The common case of PrintWindowText, at once: a text without control bytes that fits into the
// rest of the row. False, for any other text, leaves the window as it was.
inline bool PlaceWindowTextAtOnce(ConsoleWindow& Window, TextView s) {
    if (!FitsRow(Window.Column, s.size(), Window.Width) ||
        !CopyWidenedUnlessBelow(Window.Rows[Window.Row - 1].data() + Window.Column - 1, s,
                                FirstPlainCode))
        return false;
    Window.Column += static_cast<int>(s.size());
    Window.Changed = true;
    return true;
}
// The line-wrap rule: a control character acts, any other is placed at the cursor.
void WriteWindowCharacter(ConsoleWindow& Window, unsigned char Code);
void WindowLineEnd(ConsoleWindow& Window);
// A line end unless the cursor stands at column 1 of a row that the program left empty.
void StartFreshRow(ConsoleWindow& Window);

// The redirected standard output: every character one byte, every line end CR LF. The stream
// column stands in for the cursor column in the fit rule.
void PrintStreamText(OutputBlock& Block, int& StreamColumn, TextView s);
// The common case of PrintStreamText, at once: a text without control bytes that fits into the
// rest of the row and the block. False, for any other text, leaves both as they were.
inline bool PlaceStreamTextAtOnce(OutputBlock& Block, int& StreamColumn, TextView s) {
    if (!FitsRow(StreamColumn, s.size()) || Block.Length + s.size() > OutputBlock::Size ||
        HoldsByteBelow(s, FirstPlainCode))
        return false;
    CopyBytes(Block.Bytes.data() + Block.Length, s);
    Block.Length += s.size();
    StreamColumn += static_cast<int>(s.size());
    return true;
}
void WriteStreamCharacter(OutputBlock& Block, int& StreamColumn, unsigned char Code);

} // namespace zank
