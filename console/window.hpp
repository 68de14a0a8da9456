#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/screen_rules.hpp"
#include "console/widened_bytes.hpp"
#include "services/text.hpp"

// The console's model in screen mode: the output window, its rows and its cursor.
namespace zank {

// A window cell holds the character code written there, or ForeignCell: whatever the
// terminal showed there before the program started.
using Cell = std::uint16_t; // the width that CopyWidenedUnlessBelow stores
constexpr Cell ForeignCell = 256;
constexpr Cell BlankCell = ' ';
using WindowRow = std::array<Cell, ScreenWidth>;
// What the terminal shows for a cell: code 0 and the cells never written are blanks.
constexpr Cell ShownCell(Cell Code) {
    return Code == 0 || Code == ForeignCell ? BlankCell : Code;
}
// A row that the program has not written: all of it the terminal's.
inline constexpr WindowRow ForeignRow = [] {
    WindowRow Row{};
    Row.fill(ForeignCell);
    return Row;
}();

// The output window of the console: rows 1 to LastRow, each one row of the screen or, on a
// narrow terminal, as many as the terminal view folds it over (TerminalView), the screen's last
// row left out; its rows and cursor, changed by every call at once.
struct ConsoleWindow {
    int Width = ScreenWidth; // a narrower terminal's: its rows break where the terminal's do
    int LastRow = DefaultScreenRows - 1;
    std::vector<WindowRow> Rows;
    int Row = DefaultScreenRows - 1;
    int Column = 1;
    // What the terminal still lacks. After a clear (a form feed) what the terminal shows of
    // the window goes to its scrollback first: what the user had on the screen is kept, once
    // however many clears came since it was drawn.
    bool Changed = false;
    int PendingScrolls = 0;
    bool PendingClear = false;
    bool PendingBell = false;
    // Called before the window scrolls, while its top row still holds what it held.
    void (*BeforeScroll)() = nullptr;
};

// The column past the end of the window's rows.
inline int ColumnPastEnd(const ConsoleWindow& Window) {
    return Window.Width + 1;
}

// The window of ScreenRows rows, its last the screen's, that the program has not written yet, the
// cursor where the terminal's stood; on the screen's last row the window first scrolls up one row
// and the cursor goes to the window's last row. Its rows are Width columns wide.
void StartWindow(ConsoleWindow& Window, int ScreenRows, int StartRow, int StartColumn,
                 int Width = ScreenWidth);
// The window goes on from row StartRow of the screen: the cursor's row goes there, with what it
// holds, and every other row is the terminal's again; a clear is no longer owed. With
// KeepWrittenRows, the rows that the program wrote above the cursor's, up to the first that it
// never wrote, go there too, above it, the screen scrolling up to make room where they would not
// fit. The number of rows kept.
int MoveWindowTo(ConsoleWindow& Window, int StartRow, bool KeepWrittenRows = false);
// The rows that MoveWindowTo keeps: the cursor's, and with KeepWrittenRows those above it.
int RowsToKeep(const ConsoleWindow& Window, bool KeepWrittenRows);

// The window takes a terminal's new size: LastRow rows of Width columns, the cursor's row on
// row CursorRow and the rows around it as far from it as before, so far as they fit; the rows
// that come in are the terminal's. A row that the program wrote is blank where it showed the
// terminal's cells, or past either width, so that it is drawn whole. The cursor keeps its
// column, or stands past the end of a narrower row. Nothing is owed of the scrolls and the
// clear before.
//
// With FirstDrawn, for a terminal that laid out its screen anew: the rows above the row that
// was row FirstDrawn are the terminal's, as it shows them, and from there down the rows that
// the program did not write are blank, so that nothing of the earlier layout stays there.
void ReshapeWindow(ConsoleWindow& Window, int LastRow, int Width, int CursorRow,
                   int FirstDrawn = 0);
// ReshapeWindow with the cursor's row as far down as before where that fits; the rows that
// the window's rows moved up by.
int ReshapeKeepingCursorRow(ConsoleWindow& Window, int LastRow, int Width);
// The last of columns From to To of a row that shows more than a blank; From - 1 when none does.
int LastShownColumn(const WindowRow& Cells, int From, int To);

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

} // namespace zank
