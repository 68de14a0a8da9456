#include "sort/group_pass.hpp"

#include "services/console.hpp"
#include "services/files.hpp"
#include "sort/group_sort.hpp"
#include "sort/tag_compare.hpp"

namespace zank {

namespace {

constexpr int StoredLength = 80;
constexpr int SnippetLength = 8;

void ShowField(int Column, TextView Field) {
    MoveToColumn(Column);
    PrintText(Field);
}

TextView SnippetOf(const GroupLine& Line) {
    return Line.View().substr(0, SnippetLength);
}

// The run of equal keys that begins at GroupStart, at most GroupLimit entries.
int MeasureGroup(const RunState& Run) {
    const SortKey& Key = Run.KeyTable[Run.GroupStart];
    int GroupSize = 1;
    while (Run.GroupStart + GroupSize <= Run.LineCount && GroupSize < Run.GroupLimit &&
           Run.KeyTable[Run.GroupStart + GroupSize].View() == Key.View())
        ++GroupSize;
    return GroupSize;
}

// Each line is read back from its position by the rules it was first read by.
void ReadBackGroup(RunState& Run, int GroupSize) {
    for (int Entry = 1; Entry <= GroupSize; ++Entry) {
        const std::int32_t Position = Run.OffsetTable[Run.GroupStart + Entry - 1];
        ToFixed(ReadLineAt(TagChannel, Position, StoredLength), Run.GroupBuffer[Entry]);
        ShowField(ReadBackColumn, SnippetOf(Run.GroupBuffer[Entry]));
    }
}

// Entry 0 is never stored into, so the first entry is compared with 80 bytes 0.
void WriteGroup(const RunState& Run, int GroupSize) {
    for (int Entry = 1; Entry <= GroupSize; ++Entry) {
        const GroupLine& Line = Run.GroupBuffer[Entry];
        if (CompareTags(Line.View(), Run.GroupBuffer[Entry - 1].View()) == 0)
            continue;
        WriteLine(OutputChannel, Line.View());
        ShowField(WrittenColumn, SnippetOf(Line));
    }
}

} // namespace

void ProcessGroups(RunState& Run) {
    while (Run.GroupStart <= Run.LineCount) {
        const int GroupSize = MeasureGroup(Run);
        ShowField(RunKeyColumn, Run.KeyTable[Run.GroupStart].View());
        ReadBackGroup(Run, GroupSize);
        QuickSortGroup(Run, 1, GroupSize);
        WriteGroup(Run, GroupSize);
        Run.GroupStart = static_cast<std::int16_t>(Run.GroupStart + GroupSize);
    }
}

} // namespace zank
