#include "console/key_decoding.hpp"

#include <gtest/gtest.h>

namespace zank {
namespace {

// The count constructor is needed because the literal "\0" would give an empty text.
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
        EXPECT_EQ(UnitLength(Each.Bytes), Each.Length) << testing::PrintToString(Each.Bytes);
        const std::size_t Taken = Each.Length == 0 ? Each.Bytes.size() : Each.Length;
        EXPECT_EQ(DecodeKeystroke(TextView(Each.Bytes).substr(0, Taken)), Each.Key)
            << testing::PrintToString(Each.Bytes);
    }
    EXPECT_EQ(UnitLength(""), 0u);
    EXPECT_EQ(DecodeKeystroke(""), "");
}

// Sequences of any length, up to a sane bound, are one unit each; a byte that fits a sequence
// nowhere ends it before itself.
TEST(KeyDecoding, TheGrammarOfSequencesSplitsWhatTheTerminalSends) {
    const Text Xterm = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
    struct Case {
        Text Bytes;
        std::size_t Length;
    };
    const Case Cases[] = {
        {Xterm, 35},
        {Xterm + "echo", 35},
        {Xterm.substr(0, 34), 0},
        {"\x1b[?1;2c", 7},
        {"\x1b[1 q", 5},    // an intermediate byte before the final
        {"\x1b[12\x03", 4}, // broken by a control byte
        {"\x1b[1 2", 4},    // a parameter after an intermediate
        {"\x1b[", 0},
        {"\x1b[" + Text(300, '1'), LongestSequence}, // cut at the bound
        {"\x1bx", 1},                                // ESC and a key: two keys
        {"\x1b\x1b[A", 1},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(UnitLength(Each.Bytes), Each.Length) << testing::PrintToString(Each.Bytes);
}

// The terminal's answers among whole units, and the beginnings that may still become one.
TEST(KeyDecoding, TheTerminalsAnswers) {
    struct Case {
        Text Unit;
        AnswerKind Kind;
        int Row, Column;
    };
    using enum AnswerKind;
    const Case Whole[] = {
        {"\x1b[25;1R", Position, 25, 1},
        {"\x1b[12;80R", Position, 12, 80},
        {"\x1b[?62;22c", Attributes, 0, 0},
        {"\x1b[?6c", Attributes, 0, 0},
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", Attributes, 0, 0},
        {"\x1b[?1;2c", Attributes, 0, 0},
        {"\x1b[;1R", None, 0, 0},
        {"\x1b[0;1R", None, 0, 0},
        {"\x1b[25R", None, 0, 0},
        {"\x1b[1;5A", None, 0, 0}, // Ctrl-Up
        {"\x1bO25;1R", None, 0, 0},
        {"\x1b[123456;1R", None, 0, 0},
        {"\x1b[?1;2x", None, 0, 0},
        {"\x1b[>0;95;0c", None, 0, 0}, // secondary attributes: never asked for
        {"a", None, 0, 0},
        {"", None, 0, 0},
    };
    for (const Case& Each : Whole) {
        const TerminalAnswer Answer = AnswerOf(Each.Unit);
        const std::string Name = testing::PrintToString(Each.Unit);
        EXPECT_EQ(Answer.Kind, Each.Kind) << Name;
        EXPECT_EQ(Answer.Row, Each.Row) << Name;
        EXPECT_EQ(Answer.Column, Each.Column) << Name;
    }
    struct Beginning {
        Text Bytes;
        bool MayBecome;
    };
    const Beginning Beginnings[] = {
        {"\x1b", true},     {"\x1b[", true},     {"\x1b[12", true},
        {"\x1b[12;", true}, {"\x1b[?1;2", true}, {"\x1b[?64;1;2;6", true},
        {"\x1bO", false},   {"\x1b[1 ", false},  {"\x1b[25;1R", false}, // whole already
        {"\xc3", false},    {"", false},
    };
    for (const Beginning& Each : Beginnings)
        EXPECT_EQ(MayBecomeAnswer(Each.Bytes), Each.MayBecome)
            << testing::PrintToString(Each.Bytes);
}

} // namespace
} // namespace zank
