#include "console/key_decoding.hpp"

#include <gtest/gtest.h>

namespace zank {
namespace {

Text Scan(int Code) {
    return Text(1, '\0') + static_cast<char>(Code);
}

TEST(KeyDecoding, OneKeystrokeFromTheFrontOfTheBytes) {
    struct Case {
        Text Bytes;
        std::size_t Length; // 0: the keystroke is not complete yet
        Text Key;
    };
    const Case Cases[] = {
        {"a", 1, "a"},
        {"ab", 1, "a"},
        {"\r", 1, "\r"},
        {"\x7f", 1, "\b"},
        {Text(1, '\0'), 1, Text(1, '\0')},
        {"\x1b", 0, "\x1b"},
        {"\x1bx", 1, "\x1b"},
        {"\x1b[", 0, Scan(0)},
        {"\x1b[1;5", 0, Scan(0)},
        {"\x1bOP", 3, Scan(59)},
        {"\x1bOPa", 3, Scan(59)},
        {"\x1b[11~", 5, Scan(59)},
        {"\x1b[15~", 5, Scan(63)},
        {"\x1b[17~", 5, Scan(64)},
        {"\x1b[24~", 5, Scan(134)},
        {"\x1b[[A", 4, Scan(59)},
        {"\x1b[[E", 4, Scan(63)},
        {"\x1b[A", 3, Scan(72)},
        {"\x1b[1;5B", 6, Scan(80)},
        {"\x1b[3~", 4, Scan(83)},
        {"\x1b[Z", 3, Scan(15)},
        {"\x1b[99~", 5, Scan(0)},
        {"\xc3\xa9", 2, "\x82"},
        {"\xc3", 0, Scan(0)},
        {"\xe2\x96\x91x", 3, "\xb0"},
        {"\xe2\x82\xac", 3, Scan(0)}, // the euro sign has no code here
        {"\xf0\x9f\x98\x80", 4, Scan(0)},
    };
    for (const Case& Each : Cases) {
        EXPECT_EQ(KeystrokeLength(Each.Bytes), Each.Length) << testing::PrintToString(Each.Bytes);
        const std::size_t Taken = Each.Length == 0 ? Each.Bytes.size() : Each.Length;
        EXPECT_EQ(DecodeKeystroke(TextView(Each.Bytes).substr(0, Taken)), Each.Key)
            << testing::PrintToString(Each.Bytes);
    }
    EXPECT_EQ(KeystrokeLength(""), 0u);
    EXPECT_EQ(DecodeKeystroke(""), "");
}

TEST(KeyDecoding, ThePositionReportAtTheEndOfTheBytes) {
    struct Case {
        Text Bytes;
        bool Found;
        int Row, Column;
        std::size_t Start;
    };
    const Case Cases[] = {
        {"\x1b[25;1R", true, 25, 1, 0},  {"ab\x1b[12;80R", true, 12, 80, 2},
        {"\x1b[1;1", false, 0, 0, 0},    {"\x1b[;1R", false, 0, 0, 0},
        {"[25;1R", false, 0, 0, 0},      {"\x1b[25R", false, 0, 0, 0},
        {"\x1b[25;1Rx", false, 0, 0, 0}, {"\x1bO25;1R", false, 0, 0, 0},
    };
    for (const Case& Each : Cases) {
        int Row = 0;
        int Column = 0;
        std::size_t Start = 0;
        EXPECT_EQ(EndsWithPositionReport(Each.Bytes, Row, Column, Start), Each.Found)
            << testing::PrintToString(Each.Bytes);
        if (Each.Found) {
            EXPECT_EQ(Row, Each.Row);
            EXPECT_EQ(Column, Each.Column);
            EXPECT_EQ(Start, Each.Start);
        }
    }
}

} // namespace
} // namespace zank
