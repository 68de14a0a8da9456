/*
 * Checks the random numbers, the choice of pivot and the quicksort of a group, down to which
 * exchanges are shown and how many numbers are drawn. Lines go into GroupBuffer from entry 1,
 * QuickSortGroup sorts them in place, and the tests read back the entries, the stream output and
 * the generator's state. Each draw advances that state, so the order in which ranges are sorted
 * matters as well as the final order of the lines. RestartingSort does the same work with a
 * plainer partition and is the reference for random groups.
 */
#include "sort/group_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "sort/tag_compare.hpp"
#include "support/console_texts.hpp"
#include "support/tables.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using testing::MakeTables;
using testing::StoredLine;
using testing::StoreLines;
using testing::WithoutLineEnds;

std::vector<std::string> LinesOf(const RunTables& Tables, int Count) {
    std::vector<std::string> Lines;
    for (int Entry = 1; Entry <= Count; ++Entry)
        Lines.push_back(FromFixed(Tables.GroupBuffer[Entry]));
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
    // The first step gives 11837123. Products stay below 2 to the 48th, so 64 bits hold them
    // without wrapping.
    std::uint64_t State = 327680;
    for (int Step = 0; Step < Steps; ++Step)
        State = (State * 16598013 + 12820163) % 16777216;
    return static_cast<std::uint32_t>(State);
}

TEST(NextRandom, FirstFiveStatesOfTheRun) {
    std::uint32_t State = RandomNumbers{}.State;
    const std::uint32_t States[] = {11837123, 8949370, 9722709, 4858052, 5065847};
    const float Results[] = {0.7055475f, 0.5334240f, 0.5795186f, 0.2895625f, 0.3019480f};
    for (int Step = 0; Step < 5; ++Step) {
        const float Drawn = NextRandom(State);
        EXPECT_EQ(State, States[Step]);
        // A state is below 2 to the 24th, which a float holds exactly, so this quotient can be
        // compared for equality; the decimal values are rounded and need a tolerance.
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
    // The first draw is about 0.7055. For 1 to 10 it is multiplied by the 10 entries, 7.05 is cut
    // to 7, and 1 + 7 gives pivot 8; for 5 to 14 the same 7 gives 12.
    const Case Cases[] = {{1, 10, 8}, {1, 3, 3}, {1, 4, 3}, {5, 14, 12}};
    for (const Case& Each : Cases) {
        RandomNumbers Random;
        EXPECT_EQ(PickPivot(Random, Each.Low, Each.High), Each.Pivot);
        EXPECT_EQ(Random.State, 11837123u);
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
        RunTables Tables = MakeTables();
        RandomNumbers Random{Each.FirstState};
        StoreLines(Tables, Each.Lines);
        const int Count = static_cast<int>(Each.Lines.size());
        QuickSortGroup(Tables, Random, 1, Count);
        EXPECT_EQ(LinesOf(Tables, Count), Stored(Each.Sorted)) << Each.Name;
        EXPECT_EQ(testing::TakeStreamOutput(), Each.Shown) << Each.Name;
        std::uint32_t Expected = Each.FirstState;
        for (int Draw = 0; Draw < Each.Draws; ++Draw)
            NextRandom(Expected);
        EXPECT_EQ(Random.State, Expected) << Each.Name;
        // The entries on either side of the range must still hold bytes 0, which shows that the
        // sort wrote nothing outside 1 to Count.
        EXPECT_EQ(FromFixed(Tables.GroupBuffer[0]), std::string(80, '\0')) << Each.Name;
        EXPECT_EQ(FromFixed(Tables.GroupBuffer[Count + 1]), std::string(80, '\0')) << Each.Name;
    }
}

TEST(QuickSortGroup, FullGroupOfEqualLinesDrawsOncePerRangeAndShowsNothing) {
    RunTables Tables = MakeTables();
    std::vector<std::string> Lines;
    for (int Line = 0; Line < GroupLimit; ++Line)
        Lines.push_back(Line % 2 ? "Hello World" : "HELLO world");
    StoreLines(Tables, Lines);
    RandomNumbers Random;
    QuickSortGroup(Tables, Random, 1, GroupLimit);
    // With all lines equal, the upward sweep runs to the top and leaves only the pivot there, so
    // each range is one line shorter than the last. Ranges of 1200 down to 3 lines draw once each,
    // 1198 in all, and the last two lines need no draw.
    EXPECT_EQ(Random.State, StateAfter(1198));
    EXPECT_EQ(testing::TakeStreamOutput(), "");
    // Equal lines may change places when a pivot moves to the top, so both lists are sorted by raw
    // bytes and only their contents are compared.
    std::vector<std::string> Sorted = LinesOf(Tables, GroupLimit);
    std::vector<std::string> Expected = Stored(Lines);
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Sorted, Expected);
}

TEST(QuickSortGroup, FullGroupOfMixedLinesEndsInOrder) {
    RunTables Tables = MakeTables();
    std::mt19937 Generator(11);
    std::vector<std::string> Lines;
    for (int Line = 0; Line < GroupLimit; ++Line) {
        std::string Text = "Hello ";
        for (int Letter = 0, Length = 1 + Generator() % 6; Letter < Length; ++Letter)
            Text += "aAbB \xE9"[Generator() % 6];
        Lines.push_back(Text);
    }
    StoreLines(Tables, Lines);
    RandomNumbers Random;
    QuickSortGroup(Tables, Random, 1, GroupLimit);
    testing::TakeStreamOutput();
    const std::vector<std::string> Result = LinesOf(Tables, GroupLimit);
    EXPECT_TRUE(std::is_sorted(Result.begin(), Result.end(),
                               [](const auto& a, const auto& b) { return CompareTags(a, b) < 0; }));
    std::vector<std::string> Sorted = Result;
    std::vector<std::string> Expected = Stored(Lines);
    std::sort(Sorted.begin(), Sorted.end());
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Sorted, Expected);
}

// The partition as first written: every sweep starts again from both ends of the range.
struct RestartingSort {
    std::vector<std::string> Lines; // entry 0 unused
    std::uint32_t RandomState;
    std::string Shown;

    int Compare(int Entry, const std::string& Pivot) { return CompareTags(Lines[Entry], Pivot); }

    int Partition(int Low, int High) {
        const float Drawn = NextRandom(RandomState);
        // Drawn is below 1, so the pick stays within Low to High. The pivot then waits at High
        // until the sweeps meet.
        std::swap(Lines[High], Lines[Low + static_cast<int>(Drawn * (High - Low + 1))]);
        const std::string Pivot = Lines[High];
        int Up = Low;
        int Down = High;
        do {
            Up = Low;
            Down = High;
            // Both sweeps pass lines equal to the pivot, so these are not exchanged; Up stops at a
            // greater line or at Down.
            while (Up < Down && Compare(Up, Pivot) <= 0)
                ++Up;
            while (Down > Up && Compare(Down, Pivot) >= 0)
                --Down;
            if (Up < Down) {
                std::swap(Lines[Up], Lines[Down]);
                Shown += Lines[Up].substr(0, 8);
            }
        } while (Up < Down);
        // The line where the sweeps met is greater than the pivot or is the pivot itself, so it
        // may go to High.
        std::swap(Lines[Up], Lines[High]);
        return Up;
    }

    void Sort(int Low, int High) {
        if (Low >= High)
            return;
        // Two lines are settled by one comparison, with no draw and nothing shown; equal ones stay
        // put.
        if (High - Low == 1) {
            if (CompareTags(Lines[Low], Lines[High]) == 1)
                std::swap(Lines[Low], Lines[High]);
            return;
        }
        const int Up = Partition(Low, High);
        // The smaller side goes first, and a tie goes to the upper side. Both sides draw from the
        // same state, so the other order would pick other pivots and show exchanges in another
        // order.
        if (Up - Low < High - Up) {
            Sort(Low, Up - 1);
            Sort(Up + 1, High);
        } else {
            Sort(Up + 1, High);
            Sort(Low, Up - 1);
        }
    }
};

// Sweeps that go on from where the last one stopped must make the same exchanges, show the
// same snippets and draw the same numbers as sweeps that restart from the ends.
TEST(QuickSortGroup, SameExchangesAsSweepsThatRestartFromTheEnds) {
    std::mt19937 Generator(1994);
    // The state carries over from group to group, so the groups do not all start with the same
    // draws.
    RandomNumbers Random;
    for (int Group = 0; Group < 400; ++Group) {
        const int Count = 1 + static_cast<int>(Generator() % (Group % 4 == 0 ? GroupLimit : 40));
        // Odd groups use two letters in both cases, which gives many ties; even ones use a wider
        // set with a blank, a dot and a byte above 127.
        const char* const Letters = Group % 2 ? "aAbB" : "abcdefgABCDEFG .\xE9";
        const std::size_t Alphabet = std::strlen(Letters);
        RunTables Tables = MakeTables();
        std::vector<std::string> Lines;
        for (int Line = 0; Line < Count; ++Line) {
            std::string Text = Generator() % 3 ? "Hello " : "... Hello ";
            for (int Letter = 0, Length = static_cast<int>(Generator() % 5); Letter < Length;
                 ++Letter)
                Text += Letters[Generator() % Alphabet];
            Lines.push_back(Text);
        }
        StoreLines(Tables, Lines);
        // The reference copies the state before QuickSortGroup advances it, and its empty entry 0
        // makes its indexes match those of GroupBuffer.
        RestartingSort Reference{{""}, Random.State, ""};
        for (const std::string& Line : Stored(Lines))
            Reference.Lines.push_back(Line);
        QuickSortGroup(Tables, Random, 1, Count);
        Reference.Sort(1, Count);
        // The reference adds no line ends, so those of the stream are taken out first; the lines
        // themselves contain no CR or LF that could be lost with them.
        ASSERT_EQ(WithoutLineEnds(testing::TakeStreamOutput()), Reference.Shown)
            << "group " << Group;
        ASSERT_EQ(LinesOf(Tables, Count),
                  std::vector<std::string>(Reference.Lines.begin() + 1, Reference.Lines.end()))
            << "group " << Group;
        ASSERT_EQ(Random.State, Reference.RandomState) << "group " << Group;
    }
}

} // namespace
} // namespace zank
