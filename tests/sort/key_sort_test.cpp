/*
 * Checks the sort of five-byte line keys, which moves each line number along with its key and
 * shows a key at each exchange. Small tables have their order and output written out. A full table
 * is checked for order, for lost or mixed-up lines and for writes outside its rows. Last, a shell
 * sort on plain texts runs beside SortKeys and must make the same exchanges, which also fixes
 * where lines with equal keys end up.
 */
#include "sort/key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "support/console_texts.hpp"
#include "support/tables.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using testing::MakeTables;
using testing::WithoutLineEnds;

// Rows 1 to Keys.size() get the keys of lines 1, 2, 3, ..., blank-filled.
void FillKeys(RunTables& Tables, const std::vector<std::string>& Keys) {
    // Row 0 stays as it was, since rows count from 1. LineCount tells the sort and the helpers
    // below how many rows are in use.
    for (std::size_t Row = 1; Row <= Keys.size(); ++Row)
        ToFixed(Keys[Row - 1], Tables.KeyTable[Row]);
    Tables.LineCount = static_cast<std::int16_t>(Keys.size());
}

std::vector<std::string> KeysOf(const RunTables& Tables) {
    std::vector<std::string> Keys;
    for (int Row = 1; Row <= Tables.LineCount; ++Row)
        Keys.push_back(FromFixed(Tables.KeyTable[Row]));
    return Keys;
}

std::vector<std::int16_t> LinesOf(const RunTables& Tables) {
    return {Tables.LineOrder.begin() + 1, Tables.LineOrder.begin() + 1 + Tables.LineCount};
}

// The key sort with working rows of its own.
void SortKeysOf(RunTables& Tables) {
    // The working rows must be created before SortKeys is given them.
    KeySortRows Rows;
    CreateKeySortRows(Rows);
    SortKeys(Tables, Rows);
}

// Letters may have at most five bytes; with more, the unsigned subtraction would wrap to a huge
// length.
std::string Key(const std::string& Letters) {
    return Letters + std::string(5 - Letters.size(), ' ');
}

TEST(SortKeys, ExchangesLinesAndShownKeys) {
    struct Case {
        std::vector<std::string> Keys;
        std::vector<std::string> Sorted;
        std::vector<std::int16_t> Lines;
        std::string Shown;
    };
    // For E, D, C, B, A the first gap is 5 / 2 = 2. Exchanging rows 1 and 3, 2 and 4, then 3 and 5
    // shows C, B and A; a second pass exchanges C and A in rows 1 and 3 and shows A again. The
    // pass with gap 1 finds nothing left to do.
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
        RunTables Tables = MakeTables();
        FillKeys(Tables, Each.Keys);
        SortKeysOf(Tables);
        EXPECT_EQ(KeysOf(Tables), Each.Sorted);
        EXPECT_EQ(LinesOf(Tables), Each.Lines);
        EXPECT_EQ(testing::TakeStreamOutput(), Each.Shown);
    }
}

TEST(SortKeys, FullTableEndsOrderedWithEveryLineKeptAndNothingElseTouched) {
    RunTables Tables = MakeTables();
    std::mt19937 Generator(7);
    std::vector<std::string> Keys;
    // Few values at each of the five places, so that keys often differ in one place only.
    const char Places[] = "AB \xC8";
    // Four values at five places allow 4^5 = 1024 different keys.
    for (int Line = 0; Line < LineCap; ++Line) {
        std::string Made;
        for (int Place = 0; Place < 5; ++Place)
            Made += Places[Generator() % 4];
        Keys.push_back(Made);
    }
    FillKeys(Tables, Keys);
    SortKeysOf(Tables);
    testing::TakeStreamOutput();

    std::vector<std::pair<std::string, int>> Expected, Actual;
    for (int Row = 1; Row <= Tables.LineCount; ++Row) {
        // Each key is paired with its line number, so a key that parted from its line would show
        // even if both columns held the right values.
        Expected.emplace_back(Key(Keys[Row - 1]), Row);
        Actual.emplace_back(FromFixed(Tables.KeyTable[Row]), Tables.LineOrder[Row]);
    }
    // This must come before Actual is sorted below, or it would always hold. Strings compare their
    // bytes as unsigned, so 0xC8 belongs after the letters.
    EXPECT_TRUE(std::is_sorted(Actual.begin(), Actual.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Sorting whole pairs removes the order among equal keys, which this test leaves open.
    std::sort(Expected.begin(), Expected.end());
    std::sort(Actual.begin(), Actual.end());
    EXPECT_EQ(Actual, Expected);
    // Row 0 and row MaxLines are outside the filled rows and must keep their zeros.
    EXPECT_EQ(FromFixed(Tables.KeyTable[0]), std::string(5, '\0'));
    EXPECT_EQ(FromFixed(Tables.KeyTable[MaxLines]), std::string(5, '\0'));
    EXPECT_EQ(Tables.LineOrder[0], 0);
    EXPECT_EQ(Tables.LineOrder[MaxLines], 0);
}

// The sort as first written, on keys as texts: every exchange, in order, and each line's key.
struct TextShellSort {
    std::vector<std::pair<std::string, int>> Rows; // row 0 unused
    std::string Shown;

    // Compares each row up to Limit with the one Gap rows below it and returns the last row
    // exchanged, or 0 when there was none. Limit + Gap must not pass the last row.
    int Pass(int Gap, int Limit) {
        int LastSwapRow = 0;
        for (int Row = 1; Row <= Limit; ++Row) {
            // Equal keys are left alone, so their lines change order only through exchanges with
            // other keys.
            if (Rows[Row].first.compare(Rows[Row + Gap].first) <= 0)
                continue;
            std::swap(Rows[Row], Rows[Row + Gap]);
            // After the swap this is the lesser of the two keys, which has just moved up.
            Shown += Rows[Row].first;
            LastSwapRow = Row;
        }
        return LastSwapRow;
    }

    void Sort() {
        const int Count = static_cast<int>(Rows.size()) - 1;
        // Passes with one gap repeat until nothing is exchanged. Rows after the last exchange
        // already hold their final keys for this gap, so the next pass can stop at Last - Gap.
        // With five rows in reverse order, Limit goes 3, 1, -1, and a Limit below 1 makes Pass
        // return 0 and ends the loop.
        for (int Gap = Count / 2; Gap > 0; Gap /= 2)
            for (int Limit = Count - Gap, Last; (Last = Pass(Gap, Limit)) != 0;)
                Limit = Last - Gap;
    }
};

// Keys compared as one number each must make exactly the exchanges that keys compared as
// texts make, equal keys with their lines included.
TEST(SortKeys, SameExchangesAsASortOfTheKeysAsTexts) {
    std::mt19937 Generator(1994);
    for (const int Count : {2, 3, 17, 1000, static_cast<int>(LineCap)}) {
        RunTables Tables = MakeTables();
        // The filler in row 0 lets both sorts count rows from 1.
        TextShellSort Reference{{{"", 0}}, ""};
        std::vector<std::string> Keys;
        for (int Line = 1; Line <= Count; ++Line) {
            std::string Made;
            // The first four places are A or B and the last takes any of five values, which makes
            // 2^4 * 5 = 80 possible keys. A table of 1000 lines must therefore hold many equal
            // ones.
            for (int Place = 0; Place < 5; ++Place)
                Made += "AB \xC8z"[Generator() % (Place == 4 ? 5 : 2)];
            Keys.push_back(Made);
            Reference.Rows.emplace_back(Made, Line);
        }
        FillKeys(Tables, Keys);
        SortKeysOf(Tables);
        Reference.Sort();
        ASSERT_EQ(WithoutLineEnds(testing::TakeStreamOutput()), Reference.Shown)
            << Count << " keys";
        // Comparing row by row, without sorting first, also checks the order of lines with equal
        // keys.
        for (int Row = 1; Row <= Count; ++Row) {
            ASSERT_EQ(FromFixed(Tables.KeyTable[Row]), Reference.Rows[Row].first) << Row;
            ASSERT_EQ(Tables.LineOrder[Row], Reference.Rows[Row].second) << Row;
        }
    }
}

} // namespace
} // namespace zank
