#include "console/terminal_refresh.hpp"

namespace zank {

namespace {

// What the terminal shows for a cell: code 0 is a blank.
Cell Displayed(Cell Code) {
    return Code == 0 ? BlankCell : Code;
}

// Whether the terminal's row ShownRow, counted as it stands before the pending scrolls are
// sent, shows what Row holds; rows below the window's last come up blank when they are sent.
bool RowIsShown(const TerminalView& Shown, const WindowRow& Row, int ShownRow) {
    for (int Column = 0; Column < Shown.Width; ++Column) {
        const Cell Showing =
            ShownRow <= Shown.LastRow ? Shown.Rows[ShownRow - 1][Column] : BlankCell;
        if (Displayed(Row[Column]) != Showing)
            return false;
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

// The window scrolls on the terminal inside a scroll region of its own rows, which leaves the
// screen's last row as it stands; what scrolls off the region's top, the screen's top row,
// goes to the terminal's scrollback. The region is set for the scrolls alone, and setting or
// resetting it moves the cursor, so the next move goes by row and column.
void SendScrolls(ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    const int Count = Window.PendingScrolls;
    if (Count == 0)
        return;
    Window.PendingScrolls = 0;
    EmitBytes(Block, "\x1b[1;");
    EmitDecimal(Block, Shown.LastRow);
    EmitByte(Block, 'r');
    EmitPosition(Block, Shown.LastRow, 1);
    for (int Scroll = 0; Scroll < Count; ++Scroll)
        EmitByte(Block, '\n');
    EmitBytes(Block, "\x1b[r");
    Shown.Row = 0;
    Shown.Column = 0;
    Shown.RegionUsed = true;
    const int Rows = Shown.LastRow;
    const int Kept = Count < Rows ? Rows - Count : 0;
    for (int Row = 0; Row < Rows; ++Row) {
        if (Row < Kept)
            Shown.Rows[Row] = Shown.Rows[Row + Count];
        else
            Shown.Rows[Row].fill(BlankCell);
    }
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
    const WindowRow& Cells = Window.Rows[Row - 1];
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

// The terminal's cursor goes where the window's stands; past the end of a row that means
// writing column 80 again, so that the terminal's own wrap is pending as well.
void PlaceTerminalCursor(const ConsoleWindow& Window, TerminalView& Shown, OutputBlock& Block) {
    const int Row = Window.Row;
    if (Window.Column != ColumnPastEnd(Window)) {
        MoveTerminalTo(Shown, Block, Row, Window.Column);
        return;
    }
    if (Shown.Row == Row && Shown.Column == ColumnPastEnd(Window))
        return;
    const Cell Last = Shown.Rows[Row - 1][Window.Width - 1];
    if (Last == ForeignCell) {
        MoveTerminalTo(Shown, Block, Row, Window.Width);
        return;
    }
    SendGlyph(Shown, Block, Row, Window.Width, Last);
}

} // namespace

void StartTerminalView(TerminalView& Shown, const ConsoleWindow& Window, int Row, int Column) {
    Shown = TerminalView{};
    Shown.Rows.assign(Window.LastRow, ForeignRow);
    Shown.LastRow = Window.LastRow;
    Shown.Width = Window.Width;
    Shown.Row = Row;
    Shown.Column = Column >= 1 && Column <= Window.Width ? Column : 0;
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
    const int TopShownRow = 1 + Window.PendingScrolls;
    const bool TopLost = !RowIsShown(Shown, Window.Rows.front(), TopShownRow);
    const bool LastUnsent =
        !RowIsShown(Shown, Window.Rows.back(), Window.LastRow + Window.PendingScrolls);
    if (TopLost || LastUnsent) {
        Window.Changed = true;
        RefreshTerminal(Window, Shown, Block);
    }
}

} // namespace zank
