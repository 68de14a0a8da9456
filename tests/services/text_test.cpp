/*
 * Checks comparing, searching, cutting, folding, joining and fixed-size storage of texts against
 * worked inputs and results. Positions count from 1, and 0 means not found. Calls with arguments
 * out of range go through CodeOf, whose answer is compared with the expected fault. Each test
 * builds its own values and needs nothing from the others.
 */
#include "services/text.hpp"

#include <functional>

#include "support/raised.hpp"
#include <gtest/gtest.h>

namespace zank {
namespace {

using testing::CodeOf;

TEST(CompareText, OrdersBytesUnsignedAndTheShorterFirst) {
    struct Case {
        Text a, b;
        int Expected;
    };
    // Bytes compare as 0 to 255, so \xC8 (200) ranks above z (122); signed chars would rank it
    // below. A byte 0 is content: a, 0, b has three bytes and follows its prefix a.
    const Case Cases[] = {
        {"abc", "abd", -1}, {"abc", "abc", 0}, {"abc", "abc ", -1},
        {"", "a", -1},      {"Z", "a", -1},    {"\xC8", "z", 1},
        {"", "", 0},        {" ", "\x1f", 1},  {Text("a\0b", 3), "a", 1},
        {"abd", "abc", 1},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(CompareText(Each.a, Each.b), Each.Expected) << Each.a << " : " << Each.b;
}

TEST(FindText, FindsTheFirstOccurrence) {
    EXPECT_EQ(FindText("... x", "... "), 1);
    EXPECT_EQ(FindText("x... ", "... "), 2);
    // An empty text answers 0 even for an empty pattern, while an empty pattern in a text that has
    // bytes is found at 1.
    EXPECT_EQ(FindText("", ""), 0);
    EXPECT_EQ(FindText("", "a"), 0);
    EXPECT_EQ(FindText("a", ""), 1);
    EXPECT_EQ(FindText("ab", "abc"), 0);
    EXPECT_EQ(FindText("aXa", "a"), 1);
    EXPECT_EQ(FindText("abcABC", "ABC"), 4);
}

TEST(TextParts, CutAtTheEdges) {
    EXPECT_EQ(MiddlePart("abc", 4, 1), "");
    EXPECT_EQ(MiddlePart("abc", 3, 32767), "c");
    EXPECT_EQ(MiddlePart("abcdef", 2, 3), "bcd");
    EXPECT_EQ(MiddlePart("abc", 2, 0), "");
    EXPECT_EQ(LeftPart("abc", 0), "");
    EXPECT_EQ(LeftPart("abc", 2), "ab");
    EXPECT_EQ(LeftPart("abc", 9), "abc");
    EXPECT_EQ(RightPart("abc", 5), "abc");
    EXPECT_EQ(RightPart("abc", 2), "bc");
    EXPECT_EQ(RightPart("abc", 0), "");
}

TEST(TextParts, RejectNegativeCountsAndStartsBelowOne) {
    EXPECT_EQ(CodeOf([] { LeftPart("abc", -1); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { RightPart("abc", -1); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { MiddlePart("abc", 0, 1); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { MiddlePart("abc", 0, -1); }), Fault::IllegalFunctionCall);
    // A negative count raises the fault even when the start lies past the end.
    EXPECT_EQ(CodeOf([] { MiddlePart("abc", 9, -1); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { Blanks(-1); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { CharText(256); }), Fault::IllegalFunctionCall);
    EXPECT_EQ(CodeOf([] { CharText(-1); }), Fault::IllegalFunctionCall);
}

TEST(UpperCase, FoldsOnlyAToZ) {
    // The bytes ` (96) and { (123) border a to z, so a range one too wide at either end would
    // change them.
    EXPECT_EQ(UpperCase("a\x82{z`@"), "A\x82{Z`@");
    EXPECT_EQ(UpperCase(""), "");
    EXPECT_EQ(UpperCase("\xe1\xe0 9!"), "\xe1\xe0 9!");
}

TEST(SimpleTexts, BlanksCharactersAndNumbers) {
    EXPECT_EQ(Blanks(0), "");
    EXPECT_EQ(Blanks(3), "   ");
    EXPECT_EQ(CharText(0), Text(1, '\0'));
    EXPECT_EQ(CharText(34), "\"");
    EXPECT_EQ(NumberText(0), " 0");
    EXPECT_EQ(NumberText(-1), "-1");
    EXPECT_EQ(NumberText(1005), " 1005");
    EXPECT_EQ(NumberText(32767), " 32767");
    EXPECT_EQ(NumberText(-32768), "-32768");
}

TEST(Concat, JoinsUpToTheLimitAndNoFurther) {
    EXPECT_EQ(Concat("ab", "cd"), "abcd");
    const Text Half(16384, 'x');
    // 16384 + 16383 is 32767, the longest text allowed; two halves make 32768, one too many.
    EXPECT_EQ(TextLength(Concat(Half, Text(16383, 'y'))), MaxTextLength);
    EXPECT_EQ(CodeOf([&] { Concat(Half, Half); }), Fault::IllegalFunctionCall);
}

TEST(FixedText, StoresCutOrBlankFilled) {
    FixedText<5> Key;
    // A field not yet stored into holds bytes 0; storing even an empty text replaces them with
    // blanks.
    EXPECT_EQ(FromFixed(Key), Text(5, '\0'));
    ToFixed("AB", Key);
    EXPECT_EQ(FromFixed(Key), "AB   ");
    ToFixed("", Key);
    EXPECT_EQ(FromFixed(Key), "     ");
    FixedText<80> Line;
    const Text Long = Text(80, 'a') + Text(10, 'b');
    ToFixed(Long, Line);
    EXPECT_EQ(FromFixed(Line), Text(80, 'a'));

    FixedText<5> Other;
    ToFixed("XYZ", Other);
    ToFixed("AB", Key);
    SwapFixed(Key, Other);
    EXPECT_EQ(FromFixed(Key), "XYZ  ");
    EXPECT_EQ(FromFixed(Other), "AB   ");
}

} // namespace
} // namespace zank
