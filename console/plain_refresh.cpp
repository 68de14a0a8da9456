#include "console/plain_refresh.hpp"

#include <algorithm>

namespace zank {

namespace {

bool NeverWritten(const WindowRow& Cells) {
    return Cells == ForeignRow;
}

// Whether a line that was sent for a row still shows it; a row never written has no line.
bool LineShows(const WindowRow& Sent, const WindowRow& Cells, int Width) {
    if (Sent == Cells)
        return true;
    if (NeverWritten(Sent) || NeverWritten(Cells))
        return false;
    return std::equal(
        Sent.begin(), Sent.begin() + Width, Cells.begin(),
        [](Cell First, Cell Second) { return ShownCell(First) == ShownCell(Second); });
}

WindowRow& SentRow(PlainView& Shown, int Row) {
    return Shown.Sent[(static_cast<std::size_t>(Shown.Top) + static_cast<std::size_t>(Row) - 1) %
                      Shown.Sent.size()];
}

bool RowShown(const ConsoleWindow& Window, PlainView& Shown, int Row) {
    return LineShows(SentRow(Shown, Row), Window.Rows[Row - 1], Window.Width);
}

// The first of rows 1 to Last whose line no longer shows it; Last + 1 when they all do.
int FirstChangedRow(const ConsoleWindow& Window, PlainView& Shown, int Last) {
    int Row = 1;
    while (Row <= Last && RowShown(Window, Shown, Row))
        ++Row;
    return Row;
}

// The terminal's last line written again from its start; blanks cover what was longer before.
void RewriteLine(const ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    const WindowRow& Cells = Window.Rows[Shown.Line - 1];
    const int Length = LastShownColumn(Cells, 1, Window.Width);
    if (Shown.Column > 0)
        EmitByte(Block, '\r');
    for (int Column = 0; Column < Length; ++Column)
        EmitGlyph(Block, static_cast<unsigned char>(ShownCell(Cells[Column])));
    for (int Column = Length; Column < Shown.Length; ++Column)
        EmitByte(Block, ' ');
    SentRow(Shown, Shown.Line) = Cells;
    Shown.Column = std::max(Length, Shown.Length);
    Shown.Length = Length;
}

// Rows From to To on new lines, To on the terminal's last line; a row above To that the
// program never wrote is left out.
void SendRows(const ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block, int From, int To) {
    for (int Row = std::max(From, 1); Row <= To; ++Row) {
        SentRow(Shown, Row) = ForeignRow;
        if (Row < To && NeverWritten(Window.Rows[Row - 1]))
            continue;
        EmitBytes(Block, "\r\n");
        Shown.Line = Row;
        Shown.Length = 0;
        Shown.Column = 0;
        RewriteLine(Window, Shown, Block);
    }
}

// The rows moved up by the scrolls, the lines that show them with them; the rows that left
// the window were sent before they did. What the rows that came in at the bottom hold is
// never read: they are below Line.
void FollowScrolls(ConsoleWindow& Window, PlainView& Shown) {
    const int Count = Window.PendingScrolls;
    if (Count == 0)
        return;
    Window.PendingScrolls = 0;
    const int Rows = static_cast<int>(Shown.Sent.size());
    Shown.Top = (Shown.Top + Count % Rows) % Rows;
    Shown.Line = std::max(Shown.Line - Count, 0);
}

// Where a line before the terminal's last no longer shows its row, the rows from that one to
// the cursor's go on new lines; otherwise the last line is written again when its row changed,
// and the rows below it down to the cursor's follow. A cursor above the last line, with the
// rows down to it as they were sent, costs nothing.
void SendChanges(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    FollowScrolls(Window, Shown);
    const int Cursor = Window.Row;
    const int Known = std::min(Cursor, Shown.Line);
    const int Changed = FirstChangedRow(Window, Shown, Known);
    if (Changed <= Known && Changed < Shown.Line) {
        SendRows(Window, Shown, Block, Changed, Cursor);
    } else if (Cursor >= Shown.Line) {
        if (Changed == Shown.Line)
            RewriteLine(Window, Shown, Block);
        SendRows(Window, Shown, Block, Shown.Line + 1, Cursor);
    }
    if (Window.PendingBell) {
        EmitByte(Block, '\a');
        Window.PendingBell = false;
    }
}

} // namespace

void StartPlainView(PlainView& Shown, ConsoleWindow& Window) {
    Shown = PlainView{};
    Shown.Sent.assign(Window.LastRow, ForeignRow);
    Shown.Line = Window.Row;
    Window.PendingScrolls = 0; // the terminal stands on a fresh line already
}

// Where the terminal's last line shows a row that is no longer in the window, the rows down to
// the cursor's go on new lines.
void ReshapePlainView(PlainView& Shown, const ConsoleWindow& Window, int Shift) {
    std::vector<WindowRow> Sent(static_cast<std::size_t>(Window.LastRow), ForeignRow);
    const int Before = static_cast<int>(Shown.Sent.size());
    for (int Row = std::max(1, 1 - Shift); Row <= std::min(Window.LastRow, Before - Shift); ++Row)
        Sent[Row - 1] = SentRow(Shown, Row + Shift);
    Shown.Sent = std::move(Sent);
    Shown.Top = 0;
    Shown.Line -= Shift;
    if (Shown.Line < 1 || Shown.Line > Window.LastRow)
        Shown.Line = 0;
}

// A clear is rows that changed, sent again on new lines below those that it cleared.
void RefreshPlainTerminal(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    if (!Window.Changed)
        return;
    Window.Changed = false;
    Window.PendingClear = false;
    SendChanges(Window, Shown, Block);
}

// The rows down to Line stand in the window's order, so the top row needs nothing when its
// line still shows it.
void SendPlainBeforeScroll(ConsoleWindow& Window, PlainView& Shown, OutputBlock& Block) {
    FollowScrolls(Window, Shown);
    if (Shown.Line < 1 || !RowShown(Window, Shown, 1))
        SendChanges(Window, Shown, Block);
}

} // namespace zank
