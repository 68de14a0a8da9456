/*
 * Derives from a file's reported block size how many 82-byte records fill a block and which record
 * reaches a given byte.
 */
#include "support/output_blocks.hpp"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

namespace zank::testing {

std::size_t OutputBlockOf(const std::string& Path) {
    struct stat Status {};
    if (stat(Path.c_str(), &Status) != 0)
        throw std::runtime_error("cannot stat " + Path);
    const auto Reported = static_cast<std::size_t>(Status.st_blksize > 0 ? Status.st_blksize : 0);
    return std::clamp<std::size_t>(Reported, 512, 65536);
}

int RecordsInBlock(std::size_t Block) {
    return static_cast<int>(Block / RecordBytes);
}

int RecordHolding(std::size_t Byte) {
    // Rounds up: byte 82 is in record 1, byte 83 gives 164 / 82 = 2.
    return static_cast<int>((Byte + RecordBytes - 1) / RecordBytes);
}

} // namespace zank::testing
