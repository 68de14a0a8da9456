#include "sort/group_sort.hpp"

#include "services/console.hpp"
#include "sort/tag_compare.hpp"

namespace zank {

namespace {

constexpr std::uint32_t RandomModulus = 16777216; // 2 to the power 24
constexpr int SnippetLength = 8;

void ExchangeLines(RunState& Run, int First, int Second) {
    if (First != Second)
        SwapFixed(Run.GroupBuffer[First], Run.GroupBuffer[Second]);
}

int CompareWithPivot(const RunState& Run, int Index, const GroupLine& Pivot) {
    return CompareTags(Run.GroupBuffer[Index].View(), Pivot.View());
}

void ShowSwappedLine(const GroupLine& Line) {
    MoveToColumn(SwapColumn);
    PrintText(Line.View().substr(0, SnippetLength));
}

// Puts a random pivot line in its final place and gives that index. Each sweep starts
// again from both ends of the range.
int PartitionRange(RunState& Run, int Low, int High) {
    ExchangeLines(Run, High, PickPivot(Run, Low, High));
    const GroupLine Pivot = Run.GroupBuffer[High];
    int Up = Low;
    int Down = High;
    do {
        Up = Low;
        Down = High;
        while (Up < Down && CompareWithPivot(Run, Up, Pivot) <= 0)
            ++Up;
        while (Down > Up && CompareWithPivot(Run, Down, Pivot) >= 0)
            --Down;
        if (Up < Down) {
            ExchangeLines(Run, Up, Down);
            ShowSwappedLine(Run.GroupBuffer[Up]);
        }
    } while (Up < Down);
    ExchangeLines(Run, Up, High);
    return Up;
}

} // namespace

float NextRandom(std::uint32_t& State) {
    const std::uint64_t Next = (std::uint64_t{State} * 16598013 + 12820163) % RandomModulus;
    State = static_cast<std::uint32_t>(Next);
    return static_cast<float>(State) / static_cast<float>(RandomModulus);
}

int PickPivot(RunState& Run, int Low, int High) {
    const double Drawn = NextRandom(Run.RandomState);
    return Low + static_cast<int>(Drawn * (High - Low + 1));
}

void QuickSortGroup(RunState& Run, int Low, int High) {
    // The side sorted second is taken by this loop instead of a nested call: the ranges
    // are visited in the same order, and the nesting stays as shallow as the smaller
    // sides allow, even when every line of a full group compares equal.
    int First = Low;
    int Last = High;
    while (First < Last) {
        if (Last - First == 1) {
            if (CompareTags(Run.GroupBuffer[First].View(), Run.GroupBuffer[Last].View()) == 1)
                ExchangeLines(Run, First, Last);
            return;
        }
        const int Up = PartitionRange(Run, First, Last);
        if (Up - First < Last - Up) {
            QuickSortGroup(Run, First, Up - 1);
            First = Up + 1;
        } else {
            QuickSortGroup(Run, Up + 1, Last);
            Last = Up - 1;
        }
    }
}

} // namespace zank
