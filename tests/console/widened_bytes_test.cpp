#include "console/widened_bytes.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace zank {
namespace {

// Widened, bytes 128-255 too, into cells between two that stay; not at all when a byte is
// below the limit.
TEST(WidenedBytes, TextsOfEveryLengthUpToTwoWords) {
    for (std::size_t Size = 0; Size <= 17; ++Size) {
        Text Bytes;
        for (std::size_t At = 0; At < Size; ++At)
            Bytes += static_cast<char>(At % 2 == 0 ? 128 + At * 7 : 'a' + At);
        std::vector<std::uint16_t> Cells(Size + 2, 0xABCD);
        EXPECT_TRUE(CopyWidenedUnlessBelow(Cells.data() + 1, Bytes, 32)) << Size;
        for (std::size_t At = 0; At < Size; ++At)
            EXPECT_EQ(Cells[At + 1], static_cast<unsigned char>(Bytes[At])) << Size << " " << At;
        EXPECT_EQ(Cells.front(), 0xABCD);
        EXPECT_EQ(Cells.back(), 0xABCD) << Size;
        if (Size > 0) {
            Bytes[Size / 2] = '\t';
            const std::vector<std::uint16_t> Before = Cells;
            EXPECT_FALSE(CopyWidenedUnlessBelow(Cells.data() + 1, Bytes, 32)) << Size;
            EXPECT_EQ(Cells, Before) << Size;
        }
    }
}

} // namespace
} // namespace zank
