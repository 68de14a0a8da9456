#include "sort/tag_compare.hpp"

#include <gtest/gtest.h>

#include "support/tables.hpp"

namespace zank {
namespace {

using testing::StoredLine;

TEST(CompareTags, OrdersStoredAndUnstoredLines) {
    const std::string Zeros(80, '\0');
    struct Case {
        std::string a;
        std::string b;
        int Expected;
    };
    const Case Cases[] = {
        {StoredLine("Hello world"), StoredLine("Hello world"), 0},
        {StoredLine("Hello World"), StoredLine("HELLO WORLD"), 0},
        {StoredLine("Hello world "), StoredLine("Hello world"), 0},
        {StoredLine("... Hello world"), StoredLine("Hello world"), -1},
        {StoredLine("Hello world"), StoredLine("... Hello world"), 1},
        {StoredLine("... Hi"), StoredLine("Hi"), -1},
        {StoredLine("abc"), StoredLine("ABC"), 0},
        {StoredLine("Apple pie"), StoredLine("Apple Pie!"), -1},
        // The key takes no part.
        {StoredLine("Hello there"), StoredLine("Jelly there"), 0},
        {StoredLine("... Hello there"), StoredLine("... Jelly there"), 0},
        // Only a leading mark counts: here the remainder starts at byte 6.
        {StoredLine("A... bc"), StoredLine("Zzzzzbc"), 0},
        // Case is folded after the comparison of the raw bytes would say otherwise.
        {StoredLine("Hello a"), StoredLine("Hello B"), -1},
        {StoredLine("Hello" + std::string(60, 'x') + "a"),
         StoredLine("HELLO" + std::string(60, 'X') + "B"), -1},
        {StoredLine(std::string(78, 'x') + "b"), StoredLine(std::string(78, 'X') + "A"), 1},
        {StoredLine(std::string(78, 'x') + "b"), StoredLine(std::string(78, 'X') + "B"), 0},
        // Only a-z fold: [ is 91 and { is 123; bytes 128-255 stay as they are.
        {StoredLine("Hello["), StoredLine("Hello{"), -1},
        {StoredLine("Hello\xE9"), StoredLine("Hello\xC9"), 1},
        {StoredLine("Hello\xE9"), StoredLine("Hellozz"), 1},
        // A blank sorts before digits and letters and after control bytes.
        {StoredLine("Hello 1"), StoredLine("Hello  1"), 1},
        {StoredLine("Hello\t"), StoredLine("Hello"), -1},
        // Against an entry that was never stored into.
        {StoredLine("Hello"), Zeros, 1},
        {"Hello" + std::string(75, '\0'), Zeros, 0},
        {"... Hello" + std::string(71, '\0'), Zeros, -1},
        {Zeros, StoredLine("... Hello"), -1},
        // Texts shorter than their start position have nothing to compare.
        {"abc", "xyz", 0},
        {"abc", "abcdefg", -1},
        {"abcdefg", "abc", 1},
        {"... ab", "abcde", 0},
        {"", "", 0},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(CompareTags(Each.a, Each.b), Each.Expected)
            << '"' << Each.a << "\" against \"" << Each.b << '"';
}

// Every pair of byte values, at each place of a word and past the last whole word, orders
// as the two bytes do once a-z are taken as A-Z.
TEST(CompareTags, EveryPairOfBytesOrdersAsItsUpperCase) {
    const std::string Line = "Key: the quick brown fox jumps over it";
    for (const std::size_t At : {6u, 9u, 13u, 20u, 37u}) {
        for (int First = 0; First < 256; ++First) {
            for (int Second = 0; Second < 256; ++Second) {
                std::string a = Line;
                std::string b = Line;
                a[At] = static_cast<char>(First);
                b[At] = static_cast<char>(Second);
                const int Left = UpperByte(static_cast<unsigned char>(First));
                const int Right = UpperByte(static_cast<unsigned char>(Second));
                const int Expected = Left < Right ? -1 : Left > Right ? 1 : 0;
                ASSERT_EQ(CompareTags(a, b), Expected) << At << ": " << First << ", " << Second;
            }
        }
    }
}

} // namespace
} // namespace zank
