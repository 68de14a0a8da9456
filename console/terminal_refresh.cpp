#include "console/terminal_refresh.hpp"

#include <algorithm>

namespace zank {

namespace {

constexpr long long MostScrolledRows = 1'000'000;

// What the terminal shows for a cell: code 0 is a blank.
Cell Displayed(Cell Code) {
    return Code == 0 ? BlankCell : Code;
}

// The cells of a window row of SourceWidth columns that the terminal shows on the Segment-th
// of its rows for it: a part of the row, then, past the row's end, blanks, or the terminal's
// own while the row's last cell is.
void SegmentCells(const WindowRow& Source, int SourceWidth, const TerminalView& Shown, int Segment,
                  WindowRow& Cells) {
    const int From = Segment * Shown.Width;
    const int Inside = std::clamp(SourceWidth - From, 0, Shown.Width);
    std::copy_n(Source.begin() + From, Inside, Cells.begin());
    const Cell Past = Source[SourceWidth - 1] == ForeignCell ? ForeignCell : BlankCell;
    std::fill(Cells.begin() + Inside, Cells.begin() + Shown.Width, Past);
}

// The cells of the window that the terminal's row Row is to show.
void TerminalRowCells(const ConsoleWindow& Window, const TerminalView& Shown, int Row,
                      WindowRow& Cells) {
    SegmentCells(Window.Rows[(Row - 1) / Shown.Fold], Window.Width, Shown, (Row - 1) % Shown.Fold,
                 Cells);
}

// Whether the terminal shows what a window row holds on the rows of window row ShownRow,
// counted as they stand before the pending scrolls are sent; rows below the window's last come
// up blank when they are sent, and so does every row when a clear is owed.
bool RowIsShown(const ConsoleWindow& Window, const TerminalView& Shown, const WindowRow& Row,
                long long ShownRow) {
    WindowRow Cells;
    for (int Segment = 0; Segment < Shown.Fold; ++Segment) {
        SegmentCells(Row, Window.Width, Shown, Segment, Cells);
        const long long TerminalRow = (ShownRow - 1) * Shown.Fold + Segment + 1;
        const bool Kept = TerminalRow <= Shown.LastRow && !Window.PendingClear;
        for (int Column = 0; Column < Shown.Width; ++Column) {
            const Cell Showing = Kept ? Shown.Rows[TerminalRow - 1][Column] : BlankCell;
            if (Displayed(Cells[Column]) != Showing)
                return false;
        }
    }
    return true;
}

bool CellsKnown(const TerminalView& Shown, int Row, int From, int To) {
    for (int Column = From; Column < To; ++Column)
        if (Shown.Rows[Row - 1][Column - 1] == ForeignCell)
            return false;
    return true;
}

void EmitPosition(OutputBlock& Block, int Row, int Column) {
    EmitBytes(Block, "\x1b[");
    EmitDecimal(Block, Row);
    EmitByte(Block, ';');
    EmitDecimal(Block, Column);
    EmitByte(Block, 'H');
}

const WindowRow BlankRow = [] {
    WindowRow Row{};
    Row.fill(BlankCell);
    return Row;
}();

// The terminal's rows moved up Count rows; the rows that come in at the bottom show Incoming.
void ShiftShownRows(TerminalView& Shown, long long Count, const WindowRow& Incoming) {
    const int Rows = Shown.LastRow;
    const int Kept = Count < Rows ? Rows - static_cast<int>(Count) : 0;
    for (int Row = 0; Row < Rows; ++Row)
        Shown.Rows[Row] = Row < Kept ? Shown.Rows[Row + Count] : Incoming;
}

// Column first, so that a pending wrap is always settled before the row changes. A move to
// another column but the first goes by row and column, the one form that every terminal with
// cursor sequences has (a VT100 has no ESC [ n G).
void MoveTerminalTo(TerminalView& Shown, OutputBlock& Block, int Row, int Column) {
    if (Shown.Row == Row && Shown.Column == Column)
        return;
    if (Shown.Row == Row && Shown.Column >= 1 && Column > Shown.Column &&
        Column - Shown.Column <= 3 && CellsKnown(Shown, Row, Shown.Column, Column)) {
        for (; Shown.Column < Column; ++Shown.Column)
            EmitGlyph(Block, static_cast<unsigned char>(Shown.Rows[Row - 1][Shown.Column - 1]));
        return;
    }
    if (Shown.Row == 0 || (Shown.Column != Column && Column != 1)) {
        EmitPosition(Block, Row, Column);
        Shown.Row = Row;
        Shown.Column = Column;
        return;
    }
    if (Shown.Column != Column) {
        EmitByte(Block, '\r');
        Shown.Column = Column;
    }
    if (Row == Shown.Row + 1 && Column == 1)
        EmitByte(Block, '\n');
    else if (Row > Shown.Row)
        EmitSequence(Block, Row - Shown.Row, 'B');
    else if (Row < Shown.Row)
        EmitSequence(Block, Shown.Row - Row, 'A');
    Shown.Row = Row;
}

// The terminal's rows down to the last that shows anything, the terminal's own cells included,
// as whole window rows.
int RowsHeld(const TerminalView& Shown) {
    int Held = Shown.LastRow;
    while (Held > 0 &&
           std::all_of(Shown.Rows[Held - 1].begin(), Shown.Rows[Held - 1].begin() + Shown.Width,
                       [](Cell Code) { return Code == BlankCell; }))
        --Held;
    return (Held + Shown.Fold - 1) / Shown.Fold * Shown.Fold;
}

// Rows 1 to Bottom scroll up Count times inside a scroll region of their own, which leaves the
// rows below them as they stand; setting and resetting the region moves the cursor, so the next
// move goes by row and column.
void ScrollRegionOfRows(TerminalView& Shown, OutputBlock& Block, int Bottom, int Count) {
    if (Count <= 0)
        return;
    EmitBytes(Block, "\x1b[1;");
    EmitDecimal(Block, Bottom);
    EmitByte(Block, 'r');
    EmitPosition(Block, Bottom, 1);
    for (int Scroll = 0; Scroll < Count; ++Scroll)
        EmitByte(Block, '\n');
    EmitBytes(Block, "\x1b[r");
    Shown.Row = 0;
    Shown.Column = 0;
    Shown.RegionUsed = true;
}

// The window scrolls on the terminal inside a scroll region of its own rows, which leaves the
// screen's last row as it stands; what scrolls off the region's top, the screen's top row,
// goes to the terminal's scrollback. A window row scrolls Fold terminal rows. A clear scrolls
// the rows that the terminal shows then, down to the last that shows anything, so that the
// screen shows them cleared and the scrollback keeps them.
void SendScrolls(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    if (Window.PendingScrolls == 0 && !Window.PendingClear)
        return;
    int Count = static_cast<int>(
        std::min(static_cast<long long>(Window.PendingScrolls) * Shown.Fold, MostScrolledRows));
    Window.PendingScrolls = 0;
    ShiftShownRows(Shown, Count, BlankRow);
    if (Window.PendingClear) {
        const int Held = RowsHeld(Shown);
        ShiftShownRows(Shown, Held, BlankRow);
        Count += Held;
        Window.PendingClear = false;
    }
    ScrollRegionOfRows(Shown, Block, Shown.LastRow, Count);
}

void SendGlyph(TerminalView& Shown, OutputBlock& Block, int Row, int Column, Cell Code) {
    MoveTerminalTo(Shown, Block, Row, Column);
    EmitGlyph(Block, static_cast<unsigned char>(Code));
    Shown.Rows[Row - 1][Column - 1] = Code;
    Shown.Column = Column + 1;
}

// The rest of a row that the window holds blank and the terminal does not is erased at once.
int ErasedTailColumn(const WindowRow& Cells, const WindowRow& Shown, int Width) {
    int From = Width + 1;
    while (From > 1 && Displayed(Cells[From - 2]) == BlankCell)
        --From;
    int Stale = 0;
    for (int Column = From; Column <= Width; ++Column)
        Stale += Shown[Column - 1] != BlankCell;
    return Stale > 3 ? From : Width + 1;
}

void RefreshRow(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block, int Row) {
    WindowRow Cells;
    TerminalRowCells(Window, Shown, Row, Cells);
    WindowRow& ShownCells = Shown.Rows[Row - 1];
    const int EraseFrom = ErasedTailColumn(Cells, ShownCells, Shown.Width);
    for (int Column = 1; Column < EraseFrom; ++Column) {
        const Cell Code = Displayed(Cells[Column - 1]);
        if (ShownCells[Column - 1] != Code && Code != ForeignCell)
            SendGlyph(Shown, Block, Row, Column, Code);
    }
    if (EraseFrom <= Shown.Width) {
        MoveTerminalTo(Shown, Block, Row, EraseFrom);
        EmitSequence(Block, 1, 'K');
        for (int Column = EraseFrom; Column <= Shown.Width; ++Column)
            ShownCells[Column - 1] = BlankCell;
    }
}

// The terminal's cursor goes where the window's stands. Past the end of a row it stands after
// the row's last cell: where that is the terminal's last column, by writing that cell again,
// so that the terminal's own wrap is pending as well.
void PlaceTerminalCursor(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    const bool PastEnd = Window.Column == ColumnPastEnd(Window);
    const int Column = PastEnd ? Window.Width : Window.Column;
    const int Row = (Window.Row - 1) * Shown.Fold + (Column - 1) / Shown.Width + 1;
    const int TerminalColumn = (Column - 1) % Shown.Width + 1;
    if (!PastEnd || TerminalColumn < Shown.Width) {
        MoveTerminalTo(Shown, Block, Row, TerminalColumn + (PastEnd ? 1 : 0));
        return;
    }
    if (Shown.Row == Row && Shown.Column == Shown.Width + 1)
        return;
    const Cell Last = Shown.Rows[Row - 1][Shown.Width - 1];
    if (Last == ForeignCell) {
        MoveTerminalTo(Shown, Block, Row, Shown.Width);
        return;
    }
    SendGlyph(Shown, Block, Row, Shown.Width, Last);
}

} // namespace

void StartTerminalView(TerminalView& Shown, const ConsoleWindow& Window, int Row, int Column,
                       int Width, int Fold) {
    Shown = TerminalView{};
    Shown.LastRow = Window.LastRow * Fold;
    Shown.Rows.assign(static_cast<std::size_t>(Shown.LastRow), ForeignRow);
    Shown.Width = Width;
    Shown.Fold = Fold;
    Shown.Row = Row;
    Shown.Column = Column >= 1 && Column <= Width ? Column : 0;
}

void ResetScrollRegion(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    if (!Shown.RegionUsed)
        return;
    Shown.RegionUsed = false;
    EmitBytes(Block, "\x1b[r");
    Shown.Row = 0;
    Shown.Column = 0;
    PlaceTerminalCursor(Window, Shown, Block);
}

void RefreshTerminal(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    if (!Window.Changed)
        return;
    Window.Changed = false;
    SendScrolls(Window, Shown, Block);
    for (int Row = 1; Row <= Shown.LastRow; ++Row)
        RefreshRow(Window, Shown, Block, Row);
    if (Window.PendingBell) {
        EmitByte(Block, '\a');
        Window.PendingBell = false;
    }
    PlaceTerminalCursor(Window, Shown, Block);
}

void SendBeforeScroll(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    const long long TopShownRow = 1 + Window.PendingScrolls;
    const bool TopLost = !RowIsShown(Window, Shown, Window.Rows.front(), TopShownRow);
    const bool LastUnsent =
        !RowIsShown(Window, Shown, Window.Rows.back(), Window.LastRow + Window.PendingScrolls);
    if (TopLost || LastUnsent) {
        Window.Changed = true;
        RefreshTerminal(Window, Shown, Block);
    }
}

void ScrollWholeScreen(TerminalView& Shown, OutputBlock& Block, int ScreenRows, int Count) {
    if (Count <= 0)
        return;
    EmitPosition(Block, ScreenRows, 1);
    for (int Scroll = 0; Scroll < Count; ++Scroll)
        EmitByte(Block, '\n');
    Shown.Row = ScreenRows;
    Shown.Column = 1;
    ShiftShownRows(Shown, Count, ForeignRow);
}

void ScrollRowsAbove(TerminalView& Shown, OutputBlock& Block, int Row, int Count) {
    ScrollRegionOfRows(Shown, Block, std::max(Row - 1, 2), Count);
}

} // namespace zank
