/*
 * Keeps a text screen in memory. Characters change its cells and cursor at once, while scrolls, a
 * clear and the bell are noted as pending, with Changed set, for a later refresh to send to the
 * terminal. Rows the console has not drawn start as ForeignRow, and moving or reshaping the window
 * relies on that to tell them from its own. StartWindow comes first, since it sizes the rows that
 * the rest index from 1 to LastRow.
 */
#include "console/window.hpp"

#include <algorithm>

namespace zank {

namespace {

void MarkChanged(ConsoleWindow& Window) {
    Window.Changed = true;
}

void ScrollWindow(ConsoleWindow& Window) {
    // The hook runs before the rows move and before this scroll is counted, so it still finds the
    // top row that the loop overwrites. Callers set Changed afterwards, as a refresh in between
    // would clear it.
    if (Window.BeforeScroll)
        Window.BeforeScroll();
    for (int Row = 0; Row + 1 < Window.LastRow; ++Row)
        Window.Rows[Row] = Window.Rows[Row + 1];
    Window.Rows[Window.LastRow - 1].fill(BlankCell);
    if (Window.PendingScrolls < 1'000'000)
        ++Window.PendingScrolls;
}

// The wrap is put off: a glyph in the last column leaves the cursor past the row's end, and the
// next glyph starts the new row. A full last row thus doesn't scroll until more is written.
void PlaceGlyph(ConsoleWindow& Window, unsigned char Code) {
    if (Window.Column == ColumnPastEnd(Window))
        WindowLineEnd(Window);
    Window.Rows[Window.Row - 1][Window.Column - 1] = Code;
    ++Window.Column;
    MarkChanged(Window);
}

void ClearWindow(ConsoleWindow& Window) {
    for (WindowRow& Row : Window.Rows)
        Row.fill(BlankCell);
    Window.Row = 1;
    Window.Column = 1;
    Window.PendingClear = true;
}

// From the last column, or past it, to column 1 of the next row; on the window's last row the
// row stays and the column still moves.
void CursorRight(ConsoleWindow& Window) {
    if (Window.Column < Window.Width) {
        ++Window.Column;
        return;
    }
    if (Window.Row < Window.LastRow)
        ++Window.Row;
    Window.Column = 1;
}

// From column 1 to the last column of the row above; on the window's first row the row stays
// and the column still moves.
void CursorLeft(ConsoleWindow& Window) {
    if (Window.Column > 1) {
        --Window.Column;
        return;
    }
    if (Window.Row > 1)
        --Window.Row;
    Window.Column = Window.Width;
}

bool RowLeftEmpty(const WindowRow& Row) {
    return std::all_of(Row.begin(), Row.end(),
                       [](Cell Code) { return Code == BlankCell || Code == ForeignCell; });
}

} // namespace

void StartWindow(ConsoleWindow& Window, int ScreenRows, int StartRow, int StartColumn, int Width) {
    Window = ConsoleWindow{};
    Window.Width = Width;
    Window.LastRow = ScreenRows - 1;
    Window.Rows.assign(Window.LastRow, ForeignRow);
    Window.Column =
        StartColumn < 1 ? 1 : (StartColumn > Width ? ColumnPastEnd(Window) : StartColumn);
    Window.Row = StartRow < 1 ? 1 : StartRow;
    // The window leaves out the screen's last row. On 25 rows, a cursor found on row 25 goes to
    // row 24 with one scroll pending.
    if (Window.Row > Window.LastRow) {
        Window.Row = Window.LastRow;
        ScrollWindow(Window);
        Window.Changed = true;
    }
}

// Counts the cursor's row and the unbroken run of drawn rows right above it, so at least 1. With
// the cursor on row 5, rows 3 and 4 drawn and row 2 foreign, the result is 3.
int RowsToKeep(const ConsoleWindow& Window, bool KeepWrittenRows) {
    int First = Window.Row;
    while (KeepWrittenRows && First > 1 && Window.Rows[First - 2] != ForeignRow)
        --First;
    return Window.Row - First + 1;
}

int MoveWindowTo(ConsoleWindow& Window, int StartRow, bool KeepWrittenRows) {
    const int First = Window.Row - RowsToKeep(Window, KeepWrittenRows) + 1;
    const std::vector<WindowRow> Kept(Window.Rows.begin() + (First - 1),
                                      Window.Rows.begin() + Window.Row);
    std::fill(Window.Rows.begin(), Window.Rows.end(), ForeignRow);
    // Where the kept rows would end if the window had no bottom. Three rows from row 23 end at 25;
    // with LastRow 24 that makes one pending scroll, and they land on rows 22 to 24.
    const int Bottom = std::max(StartRow, 1) + static_cast<int>(Kept.size()) - 1;
    Window.PendingScrolls = std::max(Bottom - Window.LastRow, 0);
    Window.Row = std::min(Bottom, Window.LastRow);
    std::copy(Kept.begin(), Kept.end(), Window.Rows.begin() + (Window.Row - Kept.size()));
    Window.PendingClear = false;
    Window.Changed = true;
    return static_cast<int>(Kept.size());
}

void ReshapeWindow(ConsoleWindow& Window, int LastRow, int Width, int CursorRow, int FirstDrawn) {
    std::vector<WindowRow> Rows(static_cast<std::size_t>(LastRow), ForeignRow);
    // New row Row takes its cells from old row Row + Shift. FirstDrawn counts old rows: with the
    // cursor going from row 20 to 15, a FirstDrawn of 8 starts the loop at new row 3.
    const int Shift = Window.Row - CursorRow;
    for (int Row = std::max(1, FirstDrawn - Shift); Row <= LastRow; ++Row) {
        const int Before = Row + Shift;
        const bool Written =
            Before >= 1 && Before <= Window.LastRow && Window.Rows[Before - 1] != ForeignRow;
        if (!Written) {
            if (FirstDrawn > 0)
                Rows[Row - 1].fill(BlankCell);
            continue;
        }
        for (int Column = 1; Column <= ScreenWidth; ++Column) {
            const Cell Code = Window.Rows[Before - 1][Column - 1];
            const bool Drawn = Column <= std::min(Window.Width, Width) && Code != ForeignCell;
            Rows[Row - 1][Column - 1] = Drawn ? Code : BlankCell;
        }
    }
    Window.Rows = std::move(Rows);
    Window.LastRow = LastRow;
    Window.Width = Width;
    Window.Row = CursorRow;
    Window.Column = std::min(Window.Column, ColumnPastEnd(Window));
    Window.PendingScrolls = 0;
    Window.PendingClear = false;
    Window.Changed = true;
}

// Returns how many rows the content moved up: a cursor on row 24 with a new LastRow of 20 gives 4.
// Shift is taken first because ReshapeWindow overwrites Window.Row.
int ReshapeKeepingCursorRow(ConsoleWindow& Window, int LastRow, int Width) {
    const int Row = std::min(Window.Row, LastRow);
    const int Shift = Window.Row - Row;
    ReshapeWindow(Window, LastRow, Width, Row);
    return Shift;
}

// Gives From - 1 when the whole range is blank.
int LastShownColumn(const WindowRow& Cells, int From, int To) {
    int Column = To;
    while (Column >= From && ShownCell(Cells[Column - 1]) == BlankCell)
        --Column;
    return Column;
}

void PrintWindowText(ConsoleWindow& Window, TextView s) {
    if (s.empty())
        return;
    if (StartsOnNextRow(Window.Column, s.size(), Window.Width))
        WindowLineEnd(Window);
    if (PlaceWindowTextAtOnce(Window, s))
        return;
    for (const char Code : s)
        WriteWindowCharacter(Window, static_cast<unsigned char>(Code));
}

void WindowLineEnd(ConsoleWindow& Window) {
    if (Window.Row >= Window.LastRow)
        ScrollWindow(Window);
    else
        ++Window.Row;
    Window.Column = 1;
    MarkChanged(Window);
}

void StartFreshRow(ConsoleWindow& Window) {
    if (Window.Column != 1 || !RowLeftEmpty(Window.Rows[Window.Row - 1]))
        WindowLineEnd(Window);
}

void WriteWindowCharacter(ConsoleWindow& Window, unsigned char Code) {
    switch (Code) {
    case 7:
        Window.PendingBell = true;
        break;
    case 9: {
        if (Window.Column == ColumnPastEnd(Window))
            WindowLineEnd(Window);
        // The stop is held to the row's end. Beyond it PlaceGlyph would wrap to column 1, and the
        // loop might never reach its stop.
        const int Stop = std::min(NextTabStop(Window.Column), ColumnPastEnd(Window));
        while (Window.Column < Stop)
            PlaceGlyph(Window, ' ');
        break;
    }
    case 10:
    case 13:
        WindowLineEnd(Window);
        break;
    case 11:
        Window.Row = 1;
        Window.Column = 1;
        break;
    case 12:
        ClearWindow(Window);
        break;
    case 28:
        CursorRight(Window);
        break;
    case 29:
        CursorLeft(Window);
        break;
    case 30:
        if (Window.Row > 1)
            --Window.Row;
        break;
    case 31:
        if (Window.Row < Window.LastRow)
            ++Window.Row;
        break;
    default:
        PlaceGlyph(Window, Code);
        return;
    }
    MarkChanged(Window);
}

} // namespace zank
