/*
 * Backs the console with two memory files that are created once and reused. Starting empties both
 * and hands them to the console; output is then taken from one and input appended to the other. A
 * start must come first, as both descriptors are -1 until then.
 */
#include "support/virtual_console.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zank::testing {

namespace {

int OutputFile = -1;
int InputFile = -1;

int MemoryFile(const char* Name) {
    const int Fd = memfd_create(Name, MFD_CLOEXEC);
    if (Fd < 0)
        Raise(Fault::OutOfMemory);
    return Fd;
}

off_t SizeOf(int Fd) {
    struct stat Status {};
    return fstat(Fd, &Status) == 0 ? Status.st_size : 0;
}

void Empty(int Fd) {
    // Truncation leaves the file offset alone: without the rewind, a write after 10 bytes would
    // land behind 10 zero bytes.
    if (ftruncate(Fd, 0) != 0 || lseek(Fd, 0, SEEK_SET) != 0)
        Raise(Fault::OutOfMemory);
}

} // namespace

void StartVirtualConsole(OutputMode Output, InputMode Input) {
    if (OutputFile < 0) {
        OutputFile = MemoryFile("zank-console-output");
        InputFile = MemoryFile("zank-console-input");
    }
    Empty(OutputFile);
    Empty(InputFile);
    StartConsoleOn(Output, Input, OutputFile, InputFile);
}

Text TakeStreamOutput() {
    // Flushed before SizeOf, which counts only what has reached the file.
    FlushConsole();
    Text Bytes(static_cast<std::size_t>(SizeOf(OutputFile)), '\0');
    if (pread(OutputFile, Bytes.data(), Bytes.size(), 0) != static_cast<ssize_t>(Bytes.size()))
        Bytes.clear();
    Empty(OutputFile);
    return Bytes;
}

// Appended past the bytes already there; the console reads on from where it stands.
void QueueInput(TextView Bytes) {
    // pwrite does not move the file offset, so reading continues undisturbed.
    const ssize_t Written = pwrite(InputFile, Bytes.data(), Bytes.size(), SizeOf(InputFile));
    if (Written != static_cast<ssize_t>(Bytes.size()))
        Raise(Fault::OutOfMemory);
}

} // namespace zank::testing
