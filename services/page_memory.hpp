#pragma once

// Memory for a table of the run straight from the system, in pages of its own: zeroed, and
// backed by the system only where it is written.
#include <cstddef>

namespace zank {

// Reserves Bytes of zeroed memory. Beyond its first SmallBytes it is laid out for huge pages
// and backed by them where the system allows, so that writing it all costs one page fault
// instead of one for every 4 KB; the first SmallBytes take ordinary pages, so that a table of
// which only a little is written takes little memory. Raises OutOfMemory.
void* ReservePages(std::size_t Bytes, std::size_t SmallBytes);
// Gives back what ReservePages(Bytes, SmallBytes) reserved at Start.
void ReleasePages(void* Start, std::size_t Bytes, std::size_t SmallBytes);

} // namespace zank
