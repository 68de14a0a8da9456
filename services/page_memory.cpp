#include "services/page_memory.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "services/failure.hpp"

namespace zank {

namespace {

// A huge page of the processor's page tables: the memory that one entry of their second level
// maps.
constexpr std::size_t HugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t Bytes, std::size_t Unit) {
    return (Bytes + Unit - 1) / Unit * Unit;
}

std::size_t PageSize() {
    const long Size = sysconf(_SC_PAGESIZE);
    return Size > 0 ? static_cast<std::size_t>(Size) : 4096;
}

// The reservation: the small part in whole pages (at least one), the rest in whole huge pages.
std::size_t SmallPart(std::size_t Bytes, std::size_t SmallBytes) {
    const std::size_t Small = Bytes < SmallBytes ? Bytes : SmallBytes;
    return RoundUp(Small > 0 ? Small : 1, PageSize());
}

std::size_t HugePart(std::size_t Bytes, std::size_t SmallBytes) {
    return Bytes > SmallBytes ? RoundUp(Bytes - SmallBytes, HugePage) : 0;
}

char* MapZeroed(std::size_t Bytes) {
    void* const Start =
        mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Start == MAP_FAILED)
        Raise(Fault::OutOfMemory);
    return static_cast<char*>(Start);
}

// Gives back the parts of a mapping before and after Kept bytes at Start.
void TrimMapping(char* Mapped, std::size_t MappedBytes, char* Start, std::size_t Kept) {
    if (Start > Mapped)
        munmap(Mapped, static_cast<std::size_t>(Start - Mapped));
    char* const End = Start + Kept;
    if (End < Mapped + MappedBytes)
        munmap(End, static_cast<std::size_t>(Mapped + MappedBytes - End));
}

} // namespace

// A huge page must lie wholly inside the mapping, on a boundary of its size: the mapping is
// made a huge page larger than it needs, and cut so that the huge part begins on a boundary.
void* ReservePages(std::size_t Bytes, std::size_t SmallBytes) {
    const std::size_t Small = SmallPart(Bytes, SmallBytes);
    const std::size_t Huge = HugePart(Bytes, SmallBytes);
    if (Huge == 0)
        return MapZeroed(Small);
    const std::size_t MappedBytes = Small + Huge + HugePage;
    char* const Mapped = MapZeroed(MappedBytes);
    const auto HugeAt = RoundUp(reinterpret_cast<std::uintptr_t>(Mapped) + Small, HugePage);
    char* const Start = Mapped + (HugeAt - Small - reinterpret_cast<std::uintptr_t>(Mapped));
    TrimMapping(Mapped, MappedBytes, Start, Small + Huge);
    madvise(Start + Small, Huge, MADV_HUGEPAGE); // where the system allows; else pages as usual
    return Start;
}

void ReleasePages(void* Start, std::size_t Bytes, std::size_t SmallBytes) {
    munmap(Start, SmallPart(Bytes, SmallBytes) + HugePart(Bytes, SmallBytes));
}

} // namespace zank
