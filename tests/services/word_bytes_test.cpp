#include "services/word_bytes.hpp"

#include <gtest/gtest.h>

namespace zank {
namespace {

// Every byte value at every place of a word of eight and of four, among bytes that the rule
// leaves alone (Limit itself and high bytes), answers as the byte alone does.
TEST(WordBytes, EveryByteAtEveryPlaceOfAWord) {
    for (const unsigned char Limit : {1, 27, 32, 128}) {
        const Text Filler = {static_cast<char>(Limit), '\x80', '\xff',
                             static_cast<char>(Limit), '\xc1', '\x80',
                             static_cast<char>(Limit), '\xff'};
        for (std::size_t At = 0; At < 8; ++At) {
            for (int Byte = 0; Byte < 256; ++Byte) {
                Text Bytes = Filler;
                Bytes[At] = static_cast<char>(Byte);
                const bool Below = Byte < Limit;
                ASSERT_EQ(HasByteBelow(LoadWord(Bytes.data()), Limit), Below) << At << " " << Byte;
                ASSERT_EQ(HasByteBelow(LoadWord<std::uint32_t>(Bytes.data() + At / 4 * 4), Limit),
                          Below)
                    << At << " " << Byte;
                ASSERT_EQ(HoldsByteBelow(Bytes, Limit), Below) << At << " " << Byte;
            }
        }
    }
    for (std::size_t At = 0; At < 8; ++At) {
        for (int Byte = 0; Byte < 256; ++Byte) {
            Text Bytes = "aZ{@`z\xe1 ";
            Bytes[At] = static_cast<char>(Byte);
            const Text Upper = UpperCase(Bytes);
            ASSERT_EQ(UpperCaseWord(LoadWord(Bytes.data())), LoadWord(Upper.data())) << Byte;
        }
    }
}

TEST(WordBytes, TextsOfEveryLengthUpToTwoWords) {
    for (std::size_t Size = 0; Size <= 17; ++Size) {
        const Text Plain(Size, 'x');
        EXPECT_FALSE(HoldsByteBelow(Plain, 32)) << Size;
        for (std::size_t At = 0; At < Size; ++At) {
            Text Bytes = Plain;
            Bytes[At] = '\t';
            EXPECT_TRUE(HoldsByteBelow(Bytes, 32)) << Size << " " << At;
            Text Copy(Size + 2, '-');
            CopyBytes(Copy.data() + 1, Bytes);
            EXPECT_EQ(Copy, "-" + Bytes + "-") << Size;
        }
    }
}

// Two words that first differ at one place, the lesser byte there followed by bytes 255 and
// the greater by bytes 0, order as that place says.
TEST(WordBytes, WordsInByteOrderOrderAsTheirBytes) {
    for (std::size_t At = 0; At < 8; ++At) {
        Text Lesser(8, '\0');
        Text Greater(8, '\0');
        Lesser[At] = 1;
        Greater[At] = 2;
        for (std::size_t After = At + 1; After < 8; ++After)
            Lesser[After] = '\xff';
        EXPECT_LT(InByteOrder(LoadWord(Lesser.data())), InByteOrder(LoadWord(Greater.data())))
            << At;
        const std::size_t Head = At < 4 ? 0 : 4;
        EXPECT_LT(InByteOrder(LoadWord<std::uint32_t>(Lesser.data() + Head)),
                  InByteOrder(LoadWord<std::uint32_t>(Greater.data() + Head)))
            << At;
    }
}

} // namespace
} // namespace zank
