#include "index/index_pass.hpp"

#include <string>

#include "console/console.hpp"
#include "services/files.hpp"

namespace zank {

namespace {

void IndexLine(RunTables& Tables, int CounterColumn, Text& Line) {
    ReadLine(TagChannel, Line);
    Tables.LineCount = static_cast<std::int16_t>(Tables.LineCount + 1);
    MoveToColumn(CounterColumn);
    PrintNumber(Tables.LineCount);
    Tables.KeyTable[Tables.LineCount] = SortKeyOf(Line);
    ToFixed(Line, Tables.LineTable[Tables.LineCount]);
}

// The cap leaves the rest of a longer file out; the user is told so.
void ReportCap() {
    PrintLine("");
    PrintText("Only the first " + std::to_string(LineCap) +
              " lines were read; the rest of the file was left out.");
}

// So does a byte 26 followed by text: two files joined, the first a DOS file.
void ReportMark() {
    PrintLine("");
    PrintText("A byte 26 (Ctrl-Z) ended the file; the text after it was left out.");
}

} // namespace

void IndexTagFile(RunTables& Tables, TextView InputName) {
    Tables.LineCount = 0;
    PrintText(Concat(Concat("Reading ", InputName), " line:"));
    const int CounterColumn = CursorColumn();
    Text Line; // its storage serves every line
    while (!AtEnd(TagChannel)) {
        if (Tables.LineCount >= LineCap) {
            ReportCap();
            return;
        }
        IndexLine(Tables, CounterColumn, Line);
    }
    if (TextAfterMark(TagChannel))
        ReportMark();
}

SortKey SortKeyOf(TextView Line) {
    const TextView Key =
        BeginsWithPrefixMark(Line) ? Line.substr(PrefixMark.size(), 5) : Line.substr(0, 5);
    SortKey Stored;
    for (std::size_t At = 0; At < Stored.Bytes.size(); ++At)
        Stored.Bytes[At] = At < Key.size()
                               ? static_cast<char>(UpperByte(static_cast<unsigned char>(Key[At])))
                               : ' ';
    return Stored;
}

} // namespace zank
