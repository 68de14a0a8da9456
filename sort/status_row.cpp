/*
 * Draws the status row by moving the console's cursor and printing there.
 */
#include "sort/status_row.hpp"

#include "console/console.hpp"

namespace zank {

void BeginStatusRow() {
    PrintText("Now processing:");
}

void ShowField(int Column, TextView Field) {
    MoveToColumn(Column);
    PrintText(Field);
}

TextView SnippetOf(const GroupLine& Line) {
    // The view points into Line's own bytes.
    return Line.View().substr(0, SnippetLength);
}

} // namespace zank
