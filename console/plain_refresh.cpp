#include "console/plain_refresh.hpp"

namespace zank {

namespace {

// What the terminal shows for a cell: code 0 and the cells never written are blanks.
Cell Displayed(Cell Code) {
    return Code == 0 || Code == ForeignCell ? BlankCell : Code;
}

// The columns of a row up to its last that shows more than a blank.
int ShownLength(const WindowRow& Cells, int Width) {
    int Length = Width;
    while (Length > 0 && Displayed(Cells[Length - 1]) == BlankCell)
        --Length;
    return Length;
}

bool SameLine(const WindowRow& Cells, const PlainView& Shown, int Width) {
    for (int Column = 0; Column < Width; ++Column)
        if (Displayed(Cells[Column]) != Displayed(Shown.Cells[Column]))
            return false;
    return true;
}

// The terminal's line written again from its start; blanks cover what was longer before.
void RewriteLine(const WindowRow& Cells, PlainView& Shown, OutputBlock& Block, int Width) {
    const int Length = ShownLength(Cells, Width);
    if (Shown.Length > 0)
        EmitByte(Block, '\r');
    for (int Column = 0; Column < Length; ++Column)
        EmitGlyph(Block, static_cast<unsigned char>(Displayed(Cells[Column])));
    for (int Column = Length; Column < Shown.Length; ++Column)
        EmitByte(Block, ' ');
    Shown.Cells = Cells;
    Shown.Length = Length;
}

void NewLine(const WindowRow& Cells, PlainView& Shown, OutputBlock& Block, int Width) {
    EmitBytes(Block, "\r\n");
    Shown.Cells = ForeignRow;
    Shown.Length = 0;
    RewriteLine(Cells, Shown, Block, Width);
}

} // namespace

void StartPlainView(PlainView& Shown, ConsoleWindow& Window) {
    Shown = PlainView{};
    Shown.Row = Window.Row;
    Window.PendingScrolls = 0; // the terminal stands on a fresh line already
}

void RefreshPlainTerminal(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    if (!Window.Changed)
        return;
    Window.Changed = false;
    const int Width = Window.Width;
    // The rows moved up by the scrolls; the line that the terminal shows moved with them.
    Shown.Row -= Window.PendingScrolls;
    Window.PendingScrolls = 0;
    if (Shown.Row > Window.Row) {
        // The terminal cannot go back up: the cursor's row goes on the next line.
        NewLine(Window.Rows[Window.Row - 1], Shown, Block, Width);
    } else {
        int Row = Shown.Row;
        if (Row >= 1 && !SameLine(Window.Rows[Row - 1], Shown, Width))
            RewriteLine(Window.Rows[Row - 1], Shown, Block, Width);
        for (Row = Row < 1 ? 1 : Row + 1; Row <= Window.Row; ++Row)
            NewLine(Window.Rows[Row - 1], Shown, Block, Width);
    }
    Shown.Row = Window.Row;
    if (Window.PendingBell) {
        EmitByte(Block, '\a');
        Window.PendingBell = false;
    }
}

// The rows from the terminal's line to the cursor's have not all been sent; the top one is sent
// before it leaves.
void SendPlainBeforeScroll(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    if (Shown.Row - Window.PendingScrolls <= 1) {
        Window.Changed = true;
        RefreshPlainTerminal(Window, Shown, Block);
    }
}

} // namespace zank
