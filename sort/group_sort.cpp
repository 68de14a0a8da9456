#include "sort/group_sort.hpp"

#include <array>

#include "services/word_bytes.hpp"
#include "sort/status_row.hpp"
#include "sort/tag_compare.hpp"

namespace zank {

namespace {

constexpr std::uint32_t RandomModulus = 16777216; // 2 to the power 24

// The first eight bytes of what follows a line's key, upper-cased, as one number whose order is
// theirs. Two lines whose heads differ are ordered by their heads exactly as CompareTags orders
// them, for what follows a key is longer than eight bytes in any line; only lines whose heads
// are the same need the rest compared.
std::uint64_t HeadOf(const GroupLine& Line) {
    return InByteOrder(UpperCaseWord(LoadWord(Line.Bytes.data() + RemainderStart(Line.View()))));
}

// The heads of the group's entries, index for index, exchanged with them.
using GroupHeads = std::array<std::uint64_t, GroupLimit + 1>;

// CompareTags of two entries.
int CompareEntries(const RunTables& Tables, const GroupHeads& Heads, int First, int Second) {
    if (Heads[First] != Heads[Second])
        return Heads[First] < Heads[Second] ? -1 : 1;
    return CompareTags(Tables.GroupBuffer[First].View(), Tables.GroupBuffer[Second].View());
}

void ExchangeLines(RunTables& Tables, GroupHeads& Heads, int First, int Second) {
    if (First == Second)
        return;
    SwapFixed(Tables.GroupBuffer[First], Tables.GroupBuffer[Second]);
    std::swap(Heads[First], Heads[Second]);
}

// Puts a random pivot line in its final place and gives that index. Each sweep is the
// restarting one of the algorithm, taken up where the last one stopped: after an exchange
// at Up and Down every entry before Up compares <= the pivot and every entry after Down >=
// it, so a sweep from the ends of the range would walk straight back to Up and Down. The
// exchanges, and what they show, are the same; only the comparisons on the way are saved.
// The pivot stays at High until the end.
int PartitionRange(RunTables& Tables, GroupHeads& Heads, RandomNumbers& Random, int Low, int High) {
    ExchangeLines(Tables, Heads, High, PickPivot(Random, Low, High));
    int Up = Low;
    int Down = High;
    for (;;) {
        while (Up < Down && CompareEntries(Tables, Heads, Up, High) <= 0)
            ++Up;
        while (Down > Up && CompareEntries(Tables, Heads, Down, High) >= 0)
            --Down;
        if (Up >= Down)
            break;
        ExchangeLines(Tables, Heads, Up, Down);
        ShowField(SwapColumn, SnippetOf(Tables.GroupBuffer[Up]));
    }
    ExchangeLines(Tables, Heads, Up, High);
    return Up;
}

// The side sorted second is taken by this loop instead of a nested call: the ranges are
// visited in the same order, and the nesting stays as shallow as the smaller sides allow,
// even when every line of a full group compares equal.
void SortRange(RunTables& Tables, GroupHeads& Heads, RandomNumbers& Random, int Low, int High) {
    int First = Low;
    int Last = High;
    while (First < Last) {
        if (Last - First == 1) {
            if (CompareEntries(Tables, Heads, First, Last) == 1)
                ExchangeLines(Tables, Heads, First, Last);
            return;
        }
        const int Up = PartitionRange(Tables, Heads, Random, First, Last);
        if (Up - First < Last - Up) {
            SortRange(Tables, Heads, Random, First, Up - 1);
            First = Up + 1;
        } else {
            SortRange(Tables, Heads, Random, Up + 1, Last);
            Last = Up - 1;
        }
    }
}

} // namespace

float NextRandom(std::uint32_t& State) {
    const std::uint64_t Next = (std::uint64_t{State} * 16598013 + 12820163) % RandomModulus;
    State = static_cast<std::uint32_t>(Next);
    return static_cast<float>(State) / static_cast<float>(RandomModulus);
}

int PickPivot(RandomNumbers& Random, int Low, int High) {
    const double Drawn = NextRandom(Random.State);
    return Low + static_cast<int>(Drawn * (High - Low + 1));
}

void QuickSortGroup(RunTables& Tables, RandomNumbers& Random, int Low, int High) {
    GroupHeads Heads;
    for (int Entry = Low; Entry <= High; ++Entry)
        Heads[Entry] = HeadOf(Tables.GroupBuffer[Entry]);
    SortRange(Tables, Heads, Random, Low, High);
}

} // namespace zank
