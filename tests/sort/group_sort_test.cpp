#include "sort/group_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sort/tag_compare.hpp"
#include "tables.hpp"

namespace zank {
namespace {

using testing::MakeRun;
using testing::StoredLine;
using testing::StoreLines;

std::vector<std::string> LinesOf(const RunState& Run, int Count) {
    std::vector<std::string> Lines;
    for (int Entry = 1; Entry <= Count; ++Entry)
        Lines.push_back(FromFixed(Run.GroupBuffer[Entry]));
    return Lines;
}

std::vector<std::string> Stored(const std::vector<std::string>& Lines) {
    std::vector<std::string> Result;
    for (const std::string& Line : Lines)
        Result.push_back(StoredLine(Line));
    return Result;
}

// The state after Steps draws from the run's first state, worked out on its own.
std::uint32_t StateAfter(int Steps) {
    std::uint64_t State = 327680;
    for (int Step = 0; Step < Steps; ++Step)
        State = (State * 16598013 + 12820163) % 16777216;
    return static_cast<std::uint32_t>(State);
}

TEST(NextRandom, FirstFiveStatesOfTheRun) {
    std::uint32_t State = RunState{}.RandomState;
    const std::uint32_t States[] = {11837123, 8949370, 9722709, 4858052, 5065847};
    const float Results[] = {0.7055475f, 0.5334240f, 0.5795186f, 0.2895625f, 0.3019480f};
    for (int Step = 0; Step < 5; ++Step) {
        const float Drawn = NextRandom(State);
        EXPECT_EQ(State, States[Step]);
        EXPECT_EQ(Drawn, static_cast<float>(States[Step]) / 16777216.0f);
        EXPECT_NEAR(Drawn, Results[Step], 1e-7);
    }
}

TEST(PickPivot, FirstPivotOfARunForRangesOfTenThreeAndFour) {
    struct Case {
        int Low;
        int High;
        int Pivot;
    };
    const Case Cases[] = {{1, 10, 8}, {1, 3, 3}, {1, 4, 3}, {5, 14, 12}};
    for (const Case& Each : Cases) {
        RunState Run;
        EXPECT_EQ(PickPivot(Run, Each.Low, Each.High), Each.Pivot);
        EXPECT_EQ(Run.RandomState, 11837123u);
    }
}

TEST(QuickSortGroup, SmallGroupsWorkedThrough) {
    struct Case {
        std::string Name;
        std::uint32_t FirstState;
        std::vector<std::string> Lines;
        std::vector<std::string> Sorted;
        std::string Shown;
        int Draws;
    };
    const std::uint32_t Start = 327680;
    const Case Cases[] = {
        {"one line", Start, {"Hello"}, {"Hello"}, "", 0},
        {"two in order", Start, {"Hello a", "Hello b"}, {"Hello a", "Hello b"}, "", 0},
        {"two exchanged silently", Start, {"Hello b", "Hello a"}, {"Hello a", "Hello b"}, "", 0},
        {"two equal keep their order",
         Start,
         {"Hello X", "hello x"},
         {"Hello X", "hello x"},
         "",
         0},
        {"four lines, one exchange shown",
         Start,
         {"Hello d", "Hello c", "Hello b", "Hello a"},
         {"Hello a", "Hello b", "Hello c", "Hello d"},
         "Hello a ",
         1},
        // The second draw picks entry 2, which moves to entry 3; the rest keep their order.
        {"three equal",
         StateAfter(1),
         {"Hello x 1", "HELLO X 1", "hello x 1"},
         {"Hello x 1", "hello x 1", "HELLO X 1"},
         "",
         1},
        // The pivot lands in the middle: the upper side is sorted first and draws first.
        {"tie sorts the upper side first",
         Start,
         {"Hello C", "Hello B", "Hello A", "Hello E", "Hello D", "Hello F", "Hello G"},
         {"Hello A", "Hello B", "Hello C", "Hello D", "Hello E", "Hello F", "Hello G"},
         "Hello E Hello A ",
         3},
    };
    for (const Case& Each : Cases) {
        RunState Run = MakeRun();
        Run.RandomState = Each.FirstState;
        StoreLines(Run, Each.Lines);
        const int Count = static_cast<int>(Each.Lines.size());
        QuickSortGroup(Run, 1, Count);
        EXPECT_EQ(LinesOf(Run, Count), Stored(Each.Sorted)) << Each.Name;
        EXPECT_EQ(TakeStreamOutput(), Each.Shown) << Each.Name;
        std::uint32_t Expected = Each.FirstState;
        for (int Draw = 0; Draw < Each.Draws; ++Draw)
            NextRandom(Expected);
        EXPECT_EQ(Run.RandomState, Expected) << Each.Name;
        EXPECT_EQ(FromFixed(Run.GroupBuffer[0]), std::string(80, '\0')) << Each.Name;
        EXPECT_EQ(FromFixed(Run.GroupBuffer[Count + 1]), std::string(80, '\0')) << Each.Name;
    }
}

TEST(QuickSortGroup, FullGroupOfEqualLinesDrawsOncePerRangeAndShowsNothing) {
    RunState Run = MakeRun();
    std::vector<std::string> Lines;
    for (int Line = 0; Line < 1200; ++Line)
        Lines.push_back(Line % 2 ? "Hello World" : "HELLO world");
    StoreLines(Run, Lines);
    QuickSortGroup(Run, 1, 1200);
    EXPECT_EQ(Run.RandomState, StateAfter(1198));
    EXPECT_EQ(TakeStreamOutput(), "");
    std::vector<std::string> Sorted = LinesOf(Run, 1200);
    std::vector<std::string> Expected = Stored(Lines);
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Sorted, Expected);
}

TEST(QuickSortGroup, FullGroupOfMixedLinesEndsInOrder) {
    RunState Run = MakeRun();
    std::mt19937 Generator(11);
    std::vector<std::string> Lines;
    for (int Line = 0; Line < 1200; ++Line) {
        std::string Text = "Hello ";
        for (int Letter = 0, Length = 1 + Generator() % 6; Letter < Length; ++Letter)
            Text += "aAbB \xE9"[Generator() % 6];
        Lines.push_back(Text);
    }
    StoreLines(Run, Lines);
    QuickSortGroup(Run, 1, 1200);
    TakeStreamOutput();
    const std::vector<std::string> Result = LinesOf(Run, 1200);
    EXPECT_TRUE(std::is_sorted(Result.begin(), Result.end(),
                               [](const auto& a, const auto& b) { return CompareTags(a, b) < 0; }));
    std::vector<std::string> Sorted = Result;
    std::vector<std::string> Expected = Stored(Lines);
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Sorted, Expected);
}

} // namespace
} // namespace zank
