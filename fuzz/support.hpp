#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "services/text.hpp"
#include "support/process.hpp"
#include "support/raised.hpp"

namespace zank::fuzzing {

using testing::CodeOf;
using testing::ReadFile;
using testing::WriteFile;

// Makes a fresh scratch directory the current directory; it is removed when the process exits.
// The fuzzer's own arguments (corpus directories, inputs, artifact prefix, dictionary) are
// made absolute first, so that they keep naming what they named.
void EnterScratchDirectory(int* ArgumentCount, char*** Arguments);
const std::string& ScratchDirectory();

// Reports a broken invariant and aborts, so that the fuzzer keeps the input that broke it.
[[noreturn]] void Broken(const std::string& What);
inline void Check(bool Holds, const char* What) {
    if (!Holds)
        Broken(What);
}

// The lines as a line reader must hand them out, worked out here on its own from the rules: a
// CR or a LF ends a line, a LF right after an ending CR belongs to the line end, bytes 0 are
// dropped, the byte 26 and the end of the bytes end the line. Every line from the start to the
// end of Bytes or to the first byte 26, at most Cap of them.
std::vector<Text> ExpectedLines(TextView Bytes, std::size_t Cap);
// Where reading by lines stops: the first byte 26, or the end.
std::size_t ReadableEnd(TextView Bytes);
// Whether a byte other than 0, CR, LF and 26 stands among the MarkLookAhead bytes after the
// first byte 26.
bool ExpectedTextAfterMark(TextView Bytes);

} // namespace zank::fuzzing
