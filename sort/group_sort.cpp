#include "sort/group_sort.hpp"

#include "sort/status_row.hpp"
#include "sort/tag_compare.hpp"

namespace zank {

namespace {

constexpr std::uint32_t RandomModulus = 16777216; // 2 to the power 24

void ExchangeLines(RunTables& Tables, int First, int Second) {
    if (First != Second)
        SwapFixed(Tables.GroupBuffer[First], Tables.GroupBuffer[Second]);
}

int CompareWithPivot(const RunTables& Tables, int Index, const GroupLine& Pivot) {
    return CompareTags(Tables.GroupBuffer[Index].View(), Pivot.View());
}

// Puts a random pivot line in its final place and gives that index. Each sweep is the
// restarting one of the algorithm, taken up where the last one stopped: after an exchange
// at Up and Down every entry before Up compares <= the pivot and every entry after Down >=
// it, so a sweep from the ends of the range would walk straight back to Up and Down. The
// exchanges, and what they show, are the same; only the comparisons on the way are saved.
int PartitionRange(RunTables& Tables, RandomNumbers& Random, int Low, int High) {
    ExchangeLines(Tables, High, PickPivot(Random, Low, High));
    const GroupLine& Pivot = Tables.GroupBuffer[High];
    int Up = Low;
    int Down = High;
    for (;;) {
        while (Up < Down && CompareWithPivot(Tables, Up, Pivot) <= 0)
            ++Up;
        while (Down > Up && CompareWithPivot(Tables, Down, Pivot) >= 0)
            --Down;
        if (Up >= Down)
            break;
        ExchangeLines(Tables, Up, Down);
        ShowField(SwapColumn, SnippetOf(Tables.GroupBuffer[Up]));
    }
    ExchangeLines(Tables, Up, High);
    return Up;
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
    // The side sorted second is taken by this loop instead of a nested call: the ranges
    // are visited in the same order, and the nesting stays as shallow as the smaller
    // sides allow, even when every line of a full group compares equal.
    int First = Low;
    int Last = High;
    while (First < Last) {
        if (Last - First == 1) {
            if (CompareTags(Tables.GroupBuffer[First].View(), Tables.GroupBuffer[Last].View()) == 1)
                ExchangeLines(Tables, First, Last);
            return;
        }
        const int Up = PartitionRange(Tables, Random, First, Last);
        if (Up - First < Last - Up) {
            QuickSortGroup(Tables, Random, First, Up - 1);
            First = Up + 1;
        } else {
            QuickSortGroup(Tables, Random, Up + 1, Last);
            Last = Up - 1;
        }
    }
}

} // namespace zank
