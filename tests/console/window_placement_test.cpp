#include "console/window_placement.hpp"

#include <gtest/gtest.h>

namespace zank {
namespace {

constexpr int StatusRowNeeds = 60; // the fewest columns that the program's rows need unbroken

struct ShapeCase {
    const char* Name;
    ScreenSize Size;
    WindowShape WithCursorSequences;
    WindowShape Plain;
};

// Rows as wide as the terminal down to 60 columns; below that each row of 80 columns folds over
// ceil(80 / columns) terminal rows, and the last row is never the window's.
const ShapeCase ShapeCases[] = {
    {"Eighty", {25, 80}, {24, 80, 1, 80}, {24, 80, 1, 80}},
    {"Wide", {50, 132}, {49, 80, 1, 80}, {49, 80, 1, 80}},
    {"Seventy", {25, 70}, {24, 70, 1, 70}, {24, 70, 1, 70}},
    {"Sixty", {25, 60}, {24, 60, 1, 60}, {24, 60, 1, 60}},
    {"FiftyNine", {25, 59}, {12, 80, 2, 59}, {24, 80, 1, 80}},
    {"Forty", {25, 40}, {12, 80, 2, 40}, {24, 80, 1, 80}},
    {"ThirtyNine", {25, 39}, {8, 80, 3, 39}, {24, 80, 1, 80}},
    {"TwentyByTen", {10, 20}, {2, 80, 4, 20}, {9, 80, 1, 80}},
    {"OneFoldedRow", {3, 40}, {1, 80, 2, 40}, {2, 80, 1, 80}},
    {"NoRowAtAll", {3, 20}, {0, 80, 4, 20}, {2, 80, 1, 80}},
};

TEST(WindowPlacement, ShapesForEveryTerminalSize) {
    for (const ShapeCase& Case : ShapeCases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ShapeWithCursorSequences(Case.Size, StatusRowNeeds), Case.WithCursorSequences);
        EXPECT_EQ(PlainShape(Case.Size, StatusRowNeeds), Case.Plain);
    }
}

struct PlaceCase {
    const char* Name;
    WindowShape Shape;
    int Row;
    int Rows;
    int First;
    int Scrolls;
};

const WindowShape Unfolded{24, 80, 1, 80};
const WindowShape Folded{12, 80, 2, 40};

const PlaceCase PlaceCases[] = {
    {"TopRow", Unfolded, 1, 1, 1, 0},
    {"MidScreen", Unfolded, 10, 1, 10, 0},
    // The row after the window's last: the window scrolls itself.
    {"LastRow", Unfolded, 25, 1, 25, 0},
    {"RowsThatDoNotFitScrollTheRowsAbove", Unfolded, 20, 10, 15, 5},
    {"FoldedOnTheFirstHalfOfARow", Folded, 3, 1, 2, 0},
    {"FoldedOnTheSecondHalfGoesToTheNextRow", Folded, 4, 1, 3, 0},
    {"FoldedOnTheLastRow", Folded, 25, 1, 13, 0},
    // Only the lower half of the last window row is left: the screen scrolls one row.
    {"FoldedJustAboveTheLastRow", Folded, 24, 1, 12, 1},
};

TEST(WindowPlacement, TheFirstRowDrawnFromTheCursorsRow) {
    for (const PlaceCase& Case : PlaceCases) {
        SCOPED_TRACE(Case.Name);
        int Scrolls = -1;
        EXPECT_EQ(PlaceWindowFrom(Case.Shape, Case.Row, Case.Rows, Scrolls), Case.First);
        EXPECT_EQ(Scrolls, Case.Scrolls);
    }
}

WindowRow RowOf(int Length) {
    WindowRow Cells{};
    Cells.fill(BlankCell);
    for (int Column = 0; Column < Length; ++Column)
        Cells[Column] = 'x';
    return Cells;
}

TEST(WindowPlacement, TextRowsCountWhatTheTextNeeds) {
    EXPECT_EQ(RowsForText(RowOf(0), 1, 80, 40), 1);
    EXPECT_EQ(RowsForText(RowOf(41), 1, 80, 40), 2);
    EXPECT_EQ(RowsForText(RowOf(41), 41, 80, 40), 1);
    EXPECT_EQ(RowsForText(RowOf(80), 1, 80, 30), 3);
    WindowRow Foreign = RowOf(10);
    Foreign[50] = ForeignCell;
    EXPECT_EQ(RowsForText(Foreign, 1, 80, 40), 1);
}

struct StartCase {
    const char* Name;
    ShownCursor Cursor;
    int RowLength; // the cursor's window row holds this much text
    int Row;       // where the resized terminal answers that its cursor is
    int Column;
    int Columns;
    int Start;
};

// Where the row of the cursor begins: a terminal that breaks its rows again at the new width
// counts the rows that the text above the cursor takes; one that cuts them (its cursor in the
// last column) keeps one row per row.
const StartCase StartCases[] = {
    {"OnItsFirstRowWidened", {2, 0, 10, 80, 2}, 10, 7, 10, 120, 7},
    {"NarrowedAndBrokenAgain", {2, 0, 70, 80, 2}, 70, 7, 30, 40, 6},
    {"NarrowedAndCut", {2, 0, 70, 80, 2}, 70, 7, 40, 40, 7},
    {"FoldedWidenedToEighty", {2, 1, 10, 40, 4}, 50, 7, 50, 80, 6},
    {"FoldedOnAHalfEmptyRowWidened", {2, 1, 10, 40, 4}, 5, 7, 50, 80, 6},
    {"NeverAboveTheFirstRow", {2, 0, 70, 80, 2}, 70, 1, 30, 40, 1},
};

TEST(WindowPlacement, WhereAResizedTerminalShowsTheCursorsRow) {
    for (const StartCase& Case : StartCases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(
            ShownRowStart(Case.Cursor, RowOf(Case.RowLength), Case.Row, Case.Column, Case.Columns),
            Case.Start);
    }
}

struct ResizedCase {
    const char* Name;
    WindowShape Shape;
    int Start;
    int Below;
    ResizedPlace Place;
};

const WindowShape Short{11, 80, 1, 80};

const ResizedCase ResizedCases[] = {
    {"RoomBelow", Short, 5, 3, {8, 0}},
    {"TheRowsDownToTheCursorLiftTheScreen", Short, 10, 3, {11, 2}},
    {"OnTheSecondHalfOfAFoldedRow", Folded, 6, 0, {3, 1}},
    {"FoldedAndLifted", Folded, 23, 2, {12, 4}},
};

TEST(WindowPlacement, TheWindowAfterAResize) {
    for (const ResizedCase& Case : ResizedCases) {
        SCOPED_TRACE(Case.Name);
        const ResizedPlace Place = PlaceResizedWindow(Case.Shape, Case.Start, Case.Below);
        EXPECT_EQ(Place.CursorRow, Case.Place.CursorRow);
        EXPECT_EQ(Place.Scrolls, Case.Place.Scrolls);
    }
}

} // namespace
} // namespace zank
