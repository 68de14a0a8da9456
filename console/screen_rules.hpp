#pragma once

#include <cstddef>

// What the window and the stream share: the row's width, the tab stops and the fit rule.
namespace zank {

// Every column that the program uses assumes 80 columns: the rows of the stream, and of a
// terminal that has 80 columns or more. The rows are the terminal's own, 25 when it cannot say
// (and in stream mode).
constexpr int ScreenWidth = 80;
constexpr int DefaultScreenRows = 25;
constexpr int TabWidth = 8;
// A tab takes the column to the next one that is 1 more than a multiple of TabWidth.
constexpr int NextTabStop(int Column) {
    return (Column - 1) / TabWidth * TabWidth + TabWidth + 1;
}
// The first code that is one more character everywhere: the bytes below it may act.
constexpr unsigned char FirstPlainCode = 32;

// Whether a text of Length characters fits into the rest of a row of Width columns from Column.
// Past the end of a row (the stream column runs on past it) no columns are left.
constexpr bool FitsRow(int Column, std::size_t Length, int Width = ScreenWidth) {
    return Column <= Width + 1 && Length <= static_cast<std::size_t>(Width + 1 - Column);
}
// The fit rule: a text that does not fit into the rest of its row starts on the next row,
// unless it stands at column 1 already.
constexpr bool StartsOnNextRow(int Column, std::size_t Length, int Width = ScreenWidth) {
    return Column != 1 && !FitsRow(Column, Length, Width);
}

} // namespace zank
