#include "services/page_memory.hpp"

#include <cstring>
#include <gtest/gtest.h>

namespace zank {
namespace {

// A reservation is zeroed and may be written from its first byte to its last, whether it ends
// within its small part, where that part ends, or a huge page and more beyond it; then it is
// given back whole, so that the next one begins as zeroed.
TEST(PageMemory, AReservationIsZeroedAndWritableThroughout) {
    constexpr std::size_t Small = 1024 * 80;
    constexpr std::size_t Huge = std::size_t{2} << 20;
    const std::size_t Sizes[] = {1,         4096,         Small - 1,           Small,
                                 Small + 1, Small + Huge, Small + Huge + 12345};
    for (int Round = 0; Round < 2; ++Round) {
        for (const std::size_t Bytes : Sizes) {
            char* const Start = static_cast<char*>(ReservePages(Bytes, Small));
            bool Zeroed = true;
            for (std::size_t At = 0; At < Bytes; ++At)
                Zeroed = Zeroed && Start[At] == 0;
            EXPECT_TRUE(Zeroed) << Bytes;
            std::memset(Start, 'x', Bytes);
            EXPECT_EQ(Start[Bytes - 1], 'x') << Bytes;
            ReleasePages(Start, Bytes, Small);
        }
    }
}

} // namespace
} // namespace zank
