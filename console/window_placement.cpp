#include "console/window_placement.hpp"

#include <algorithm>

namespace zank {

// A terminal of fewer than 80 columns gets rows as wide as itself, so that they break where it
// breaks them, down to the width that the program's rows need. A narrower one takes each row of
// 80 columns on as many of its rows as it needs, below one another.
WindowShape ShapeWithCursorSequences(const ScreenSize& Size, int NarrowestWindow) {
    if (Size.Columns >= NarrowestWindow) {
        const int Width = std::min(Size.Columns, ScreenWidth);
        return {Size.Rows - 1, Width, 1, Width};
    }
    const int Fold = (ScreenWidth + Size.Columns - 1) / Size.Columns;
    return {(Size.Rows - 1) / Fold, ScreenWidth, Fold, Size.Columns};
}

WindowShape PlainShape(const ScreenSize& Size, int NarrowestWindow) {
    if (Size.Columns >= NarrowestWindow)
        return ShapeWithCursorSequences(Size, NarrowestWindow);
    return {Size.Rows - 1, ScreenWidth, 1, ScreenWidth};
}

// The first window row is the one whose terminal rows begin at Row or below, so that what
// stands above stays as it is. Where the rows would not fit, the terminal's rows above Row
// scroll up first: the rows of the screen below the window's, when each window row takes more
// than one, among them. Where the rows above Row are the window's own (its last row's are just
// above), the window scrolls itself: the row after its last is the one given.
int PlaceWindowFrom(const WindowShape& Shape, int Row, int Rows, int& Scrolls) {
    const int Below = (Row + Shape.Fold - 2) / Shape.Fold + 1;
    Scrolls = 0;
    if (Row - 1 == Shape.Rows * Shape.Fold)
        return Below;
    const int First = std::max(std::min(Below, Shape.Rows - Rows + 1), 1);
    Scrolls = std::max(Row - 1 - (First - 1) * Shape.Fold, 0);
    return First;
}

int RowsForText(const WindowRow& Cells, int From, int To, int Columns) {
    const int Length = LastShownColumn(Cells, From, std::min(To, ScreenWidth)) - From + 1;
    return std::max(1, (Length + Columns - 1) / Columns);
}

// A terminal that breaks its rows again at its new width (tmux and most emulators) shows each
// of the rows that the window row took on as many rows as its text needs, its cursor at the
// same place of the text; one that cuts its rows (xterm) shows each on one row, its cursor in
// the last column where it stood further right. That tells the two apart; elsewhere the rows
// are taken to be broken again.
int ShownRowStart(const ShownCursor& Cursor, const WindowRow& CursorCells, int Row, int Column,
                  int Columns) {
    const bool Cut = Cursor.Column > Columns && Column == Columns && Cursor.Column % Columns != 0;
    int Above = Cut ? Cursor.Segment : (Cursor.Column - 1) / Columns;
    if (!Cut && Cursor.Row >= 1)
        for (int Each = 0; Each < Cursor.Segment; ++Each)
            Above += RowsForText(CursorCells, Each * Cursor.Width + 1, (Each + 1) * Cursor.Width,
                                 Columns);
    return std::max(Row - Above, 1);
}

// The screen scrolls as far as needed for Start to begin a window row, with room for the rows
// down to the window's cursor, so that nothing of the program's stays on the rows below the
// window's.
ResizedPlace PlaceResizedWindow(const WindowShape& Shape, int Start, int Below) {
    const int Aligned = Start - (Start - 1) % Shape.Fold;
    const int Over = std::max(Aligned + (Below + 1) * Shape.Fold - 1 - Shape.Rows * Shape.Fold, 0);
    const int Lifted = (Over + Shape.Fold - 1) / Shape.Fold * Shape.Fold;
    return {std::min((Aligned - Lifted - 1) / Shape.Fold + 1 + Below, Shape.Rows),
            Start - Aligned + Lifted};
}

} // namespace zank
