/*
 * Checks how raw terminal input is split into keys and terminal answers, with tables of bytes and
 * expected results. A keystroke takes two steps: KeystrokeLength finds how many bytes at the front
 * belong to it, then DecodeKeystroke turns just those into the key. AnswerAtFront and BeginsAnswer
 * tell the terminal's own replies, whole or begun, from keys. The functions get their input as
 * arguments, so the cases do not depend on their order.
 */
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
    // ESC before a byte that starts no sequence is a key by itself and leaves that byte. A
    // complete sequence or UTF-8 character without a code still takes all its bytes and gives
    // Scan(0), so its tail is not read as keys.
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
        // An incomplete keystroke is decoded from all its bytes, as when no more follow: a lone
        // ESC is then the ESC key.
        const std::size_t Taken = Each.Length == 0 ? Each.Bytes.size() : Each.Length;
        EXPECT_EQ(DecodeKeystroke(TextView(Each.Bytes).substr(0, Taken)), Each.Key)
            << testing::PrintToString(Each.Bytes);
    }
    EXPECT_EQ(KeystrokeLength(""), 0u);
    EXPECT_EQ(DecodeKeystroke(""), "");
}

// The terminal's answers, whole or begun, at the front of what was read; anything else is
// keys.
TEST(KeyDecoding, TheTerminalsAnswersAtTheFrontOfTheBytes) {
    struct Case {
        Text Bytes;
        AnswerKind Kind;
        std::size_t Length;
        int Row, Column;
        bool Begun; // the beginning of an answer that has not come whole yet
    };
    using enum AnswerKind;
    // Length leaves out what follows the answer: 8 of the 10 bytes in the second case. An empty or
    // zero row, a missing column or six digits rule an answer out, and such bytes do not count as
    // begun either.
    const Case Cases[] = {
        {"\x1b[25;1R", Position, 7, 25, 1, false},
        {"\x1b[12;80Rab", Position, 8, 12, 80, false},
        {"[12;1R", Position, 6, 12, 1, false}, // its ESC was taken on its own
        {"\x1b[?62;22c", Attributes, 9, 0, 0, false},
        {"\x1b[?6cx", Attributes, 5, 0, 0, false},
        {"\x1b", None, 0, 0, 0, true},
        {"\x1b[", None, 0, 0, 0, true},
        {"\x1b[12", None, 0, 0, 0, true},
        {"\x1b[12;", None, 0, 0, 0, true},
        {"\x1b[?1;2", None, 0, 0, 0, true},
        {"[", None, 0, 0, 0, true},
        {"ab\x1b[25;1R", None, 0, 0, 0, false},
        {"\x1b[;1R", None, 0, 0, 0, false},
        {"\x1b[0;1R", None, 0, 0, 0, false},
        {"\x1b[25R", None, 0, 0, 0, false},
        {"\x1b[1;5A", None, 0, 0, 0, false}, // Ctrl-Up
        {"\x1bO25;1R", None, 0, 0, 0, false},
        {"\x1b[123456;1R", None, 0, 0, 0, false},
        {"", None, 0, 0, 0, false},
    };
    for (const Case& Each : Cases) {
        const TerminalAnswer Answer = AnswerAtFront(Each.Bytes);
        const std::string Name = testing::PrintToString(Each.Bytes);
        EXPECT_EQ(Answer.Kind, Each.Kind) << Name;
        EXPECT_EQ(Answer.Length, Each.Length) << Name;
        EXPECT_EQ(Answer.Row, Each.Row) << Name;
        EXPECT_EQ(Answer.Column, Each.Column) << Name;
        EXPECT_EQ(BeginsAnswer(Each.Bytes), Each.Begun) << Name;
    }
}

} // namespace
} // namespace zank
