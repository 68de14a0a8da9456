#include "console/window.hpp"

#include <algorithm>

namespace zank {

namespace {

void MarkChanged(ConsoleWindow& Window) {
    Window.Changed = true;
}

void ScrollWindow(ConsoleWindow& Window) {
    if (Window.BeforeScroll)
        Window.BeforeScroll();
    for (int Row = 0; Row + 1 < Window.LastRow; ++Row)
        Window.Rows[Row] = Window.Rows[Row + 1];
    Window.Rows[Window.LastRow - 1].fill(BlankCell);
    if (Window.PendingScrolls < 1'000'000)
        ++Window.PendingScrolls;
}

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
    if (Window.Row > Window.LastRow) {
        Window.Row = Window.LastRow;
        ScrollWindow(Window);
        Window.Changed = true;
    }
}

int MoveWindowTo(ConsoleWindow& Window, int StartRow, bool KeepWrittenRows) {
    int First = Window.Row;
    while (KeepWrittenRows && First > 1 && Window.Rows[First - 2] != ForeignRow)
        --First;
    const std::vector<WindowRow> Kept(Window.Rows.begin() + (First - 1),
                                      Window.Rows.begin() + Window.Row);
    std::fill(Window.Rows.begin(), Window.Rows.end(), ForeignRow);
    const int Bottom = std::max(StartRow, 1) + static_cast<int>(Kept.size()) - 1;
    Window.PendingScrolls = std::max(Bottom - Window.LastRow, 0);
    Window.Row = std::min(Bottom, Window.LastRow);
    std::copy(Kept.begin(), Kept.end(), Window.Rows.begin() + (Window.Row - Kept.size()));
    Window.Changed = true;
    return static_cast<int>(Kept.size());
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
