#include "sort/key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "tables.hpp"

namespace zank {
namespace {

using testing::MakeRun;

// Rows 1 to Keys.size() get the keys, blank-filled, and the positions 1, 2, 3, ...
void FillKeys(RunState& Run, const std::vector<std::string>& Keys) {
    for (std::size_t Row = 1; Row <= Keys.size(); ++Row) {
        ToFixed(Keys[Row - 1], Run.KeyTable[Row]);
        Run.OffsetTable[Row] = static_cast<std::int32_t>(Row);
    }
    Run.LineCount = static_cast<std::int16_t>(Keys.size());
}

std::vector<std::string> KeysOf(const RunState& Run) {
    std::vector<std::string> Keys;
    for (int Row = 1; Row <= Run.LineCount; ++Row)
        Keys.push_back(FromFixed(Run.KeyTable[Row]));
    return Keys;
}

std::vector<std::int32_t> PositionsOf(const RunState& Run) {
    return {Run.OffsetTable.begin() + 1, Run.OffsetTable.begin() + 1 + Run.LineCount};
}

std::string Key(const std::string& Letters) {
    return Letters + std::string(5 - Letters.size(), ' ');
}

TEST(SortKeys, ExchangesPositionsAndShownKeys) {
    struct Case {
        std::vector<std::string> Keys;
        std::vector<std::string> Sorted;
        std::vector<std::int32_t> Positions;
        std::string Shown;
    };
    const Case Cases[] = {
        {{}, {}, {}, ""},
        {{"A"}, {Key("A")}, {1}, ""},
        {{"A", "B"}, {Key("A"), Key("B")}, {1, 2}, ""},
        {{"B", "A"}, {Key("A"), Key("B")}, {2, 1}, Key("A")},
        {{"E", "D", "C", "B", "A"},
         {Key("A"), Key("B"), Key("C"), Key("D"), Key("E")},
         {5, 4, 3, 2, 1},
         Key("C") + Key("B") + Key("A") + Key("A")},
        {{"A", "C", "B", "A"}, {Key("A"), Key("A"), Key("B"), Key("C")}, {1, 4, 3, 2}, Key("A")},
        // Equal keys are never exchanged, so the two B lines stay reversed.
        {{"A", "B", "B", "A"}, {Key("A"), Key("A"), Key("B"), Key("B")}, {1, 4, 3, 2}, Key("A")},
        {{"A", "B", "C", "D"}, {Key("A"), Key("B"), Key("C"), Key("D")}, {1, 2, 3, 4}, ""},
        // A blank sorts after a tab and before digits; bytes 128-255 after everything.
        {{"AB1", "AB\xC8", "AB", "AB\t"},
         {"AB\t  ", Key("AB"), Key("AB1"), Key("AB\xC8")},
         {4, 3, 1, 2},
         Key("AB") + "AB\t  " + "AB\t  "},
    };
    for (const Case& Each : Cases) {
        RunState Run = MakeRun();
        FillKeys(Run, Each.Keys);
        SortKeys(Run);
        EXPECT_EQ(KeysOf(Run), Each.Sorted);
        EXPECT_EQ(PositionsOf(Run), Each.Positions);
        EXPECT_EQ(TakeStreamOutput(), Each.Shown);
    }
}

TEST(SortKeys, FullTableEndsOrderedWithEveryPositionKeptAndNothingElseTouched) {
    RunState Run = MakeRun();
    std::mt19937 Generator(7);
    std::vector<std::string> Keys;
    for (int Line = 0; Line < 25000; ++Line)
        Keys.push_back(std::string(1, static_cast<char>('A' + Generator() % 4)) +
                       static_cast<char>('A' + Generator() % 26));
    FillKeys(Run, Keys);
    SortKeys(Run);
    TakeStreamOutput();

    std::vector<std::pair<std::string, std::int32_t>> Expected, Actual;
    for (int Row = 1; Row <= Run.LineCount; ++Row) {
        Expected.emplace_back(Key(Keys[Row - 1]), Row);
        Actual.emplace_back(FromFixed(Run.KeyTable[Row]), Run.OffsetTable[Row]);
    }
    EXPECT_TRUE(std::is_sorted(Actual.begin(), Actual.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    std::sort(Expected.begin(), Expected.end());
    std::sort(Actual.begin(), Actual.end());
    EXPECT_EQ(Actual, Expected);
    EXPECT_EQ(FromFixed(Run.KeyTable[0]), std::string(5, '\0'));
    EXPECT_EQ(FromFixed(Run.KeyTable[25001]), std::string(5, '\0'));
    EXPECT_EQ(Run.OffsetTable[0], 0);
    EXPECT_EQ(Run.OffsetTable[25001], 0);
}

} // namespace
} // namespace zank
