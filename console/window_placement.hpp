#pragma once

#include "console/screen_rules.hpp"
#include "console/window.hpp"

// How the window lies on the terminal: its shape for a terminal's size, the row that it goes on
// from, and where a resized terminal shows the row of its cursor. Plain arithmetic.
namespace zank {

// The terminal's size, as the console last took it.
struct ScreenSize {
    int Rows = DefaultScreenRows;
    int Columns = ScreenWidth;
    bool operator==(const ScreenSize&) const = default;
};

// Rows rows of Width columns, each on Fold rows of the terminal, of which it takes
// TerminalWidth columns. No row at all where too few rows are left.
struct WindowShape {
    int Rows = DefaultScreenRows - 1;
    int Width = ScreenWidth;
    int Fold = 1;
    int TerminalWidth = ScreenWidth;
    bool operator==(const WindowShape&) const = default;
};

// A terminal that knows cursor sequences: NarrowestWindow is the fewest columns that the
// program's rows need unbroken.
WindowShape ShapeWithCursorSequences(const ScreenSize& Size, int NarrowestWindow);
// A terminal without cursor sequences breaks the longer rows itself.
WindowShape PlainShape(const ScreenSize& Size, int NarrowestWindow);

// The first window row to be drawn from terminal row Row, Rows of them to be shown from there,
// and in Scrolls the terminal rows above Row that scroll up first.
int PlaceWindowFrom(const WindowShape& Shape, int Row, int Rows, int& Scrolls);

// Where the terminal's cursor stands as the view last placed it: on the window row that is
// row Row now (below 1 where that row has left the window since), on the Segment-th of the
// terminal rows that it takes, at Column of the terminal's Width, on terminal row TerminalRow.
struct ShownCursor {
    int Row = 1;
    int Segment = 0;
    int Column = 1;
    int Width = ScreenWidth;
    int TerminalRow = 1;
};

// The terminal rows that cells From to To of a window row take on a terminal that breaks its
// rows at Columns: as many as their text needs, one at least.
int RowsForText(const WindowRow& Cells, int From, int To, int Columns);

// The terminal row on which the window row of Cursor begins, now that the terminal has Columns
// columns and its cursor on Row and Column; CursorCells are that window row's cells.
int ShownRowStart(const ShownCursor& Cursor, const WindowRow& CursorCells, int Row, int Column,
                  int Columns);

// The window again from terminal row Start after a resize, Below window rows from there down
// to the window's cursor: the whole screen scrolls up Scrolls rows first, and the cursor goes
// to window row CursorRow.
struct ResizedPlace {
    int CursorRow = 1;
    int Scrolls = 0;
};
ResizedPlace PlaceResizedWindow(const WindowShape& Shape, int Start, int Below);

} // namespace zank
