#include "sort/group_pass.hpp"

#include "services/files.hpp"
#include "sort/group_sort.hpp"
#include "sort/status_row.hpp"
#include "sort/tag_compare.hpp"

namespace zank {

namespace {

// The run of equal keys that begins at GroupStart, at most GroupLimit entries.
int MeasureGroup(const RunTables& Tables, int GroupStart) {
    const SortKey& Key = Tables.KeyTable[GroupStart];
    int GroupSize = 1;
    while (GroupStart + GroupSize <= Tables.LineCount && GroupSize < GroupLimit &&
           Tables.KeyTable[GroupStart + GroupSize].View() == Key.View())
        ++GroupSize;
    return GroupSize;
}

// The read-back takes the lines in key order, scattered over the line table: each is asked
// for this many rows ahead, so that it is in the cache when its turn comes.
constexpr int PrefetchRows = 16;

// Both cache lines of the line's entry: 80 bytes at any place straddle two.
void PrefetchLine(const RunTables& Tables, int Row) {
    if (Row > Tables.LineCount)
        return;
    const char* const Entry = Tables.LineTable[Tables.LineOrder[Row]].Bytes.data();
    __builtin_prefetch(Entry);
    __builtin_prefetch(Entry + sizeof(GroupLine) - 1);
}

// Each line comes back as the first pass read it; a change to the tag file since cannot
// reach the output.
void ReadBackGroup(RunTables& Tables, int GroupStart, int GroupSize) {
    for (int Entry = 1; Entry <= GroupSize; ++Entry) {
        PrefetchLine(Tables, GroupStart + Entry - 1 + PrefetchRows);
        Tables.GroupBuffer[Entry] = Tables.LineTable[Tables.LineOrder[GroupStart + Entry - 1]];
        ShowField(ReadBackColumn, SnippetOf(Tables.GroupBuffer[Entry]));
    }
}

// Entry 0 is never stored into, so the first entry is compared with 80 bytes 0.
void WriteGroup(const RunTables& Tables, int GroupSize) {
    for (int Entry = 1; Entry <= GroupSize; ++Entry) {
        const GroupLine& Line = Tables.GroupBuffer[Entry];
        if (CompareTags(Line.View(), Tables.GroupBuffer[Entry - 1].View()) == 0)
            continue;
        WriteLine(OutputChannel, Line.View());
        ShowField(WrittenColumn, SnippetOf(Line));
    }
}

} // namespace

void ProcessGroups(RunTables& Tables, RandomNumbers& Random) {
    int GroupStart = 1;
    while (GroupStart <= Tables.LineCount) {
        const int GroupSize = MeasureGroup(Tables, GroupStart);
        ShowField(RunKeyColumn, Tables.KeyTable[GroupStart].View());
        ReadBackGroup(Tables, GroupStart, GroupSize);
        QuickSortGroup(Tables, Random, 1, GroupSize);
        WriteGroup(Tables, GroupSize);
        GroupStart += GroupSize;
    }
}

} // namespace zank
