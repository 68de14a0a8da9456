#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "services/failure.hpp"

namespace zank {

// A byte string of 0 to MaxTextLength bytes; every byte 0-255 is an ordinary character.
using Text = std::string;
using TextView = std::string_view;

constexpr int MaxTextLength = 32767;

// A field of exactly Width bytes. A field that was never stored into holds bytes 0.
template <int Width> struct FixedText {
    std::array<char, Width> Bytes{};

    TextView View() const { return {Bytes.data(), static_cast<std::size_t>(Width)}; }
};

// ---- What the run itself uses ----

Text Concat(TextView a, TextView b);
Text UpperCase(TextView s);
Text CharText(int c);

inline unsigned char UpperByte(unsigned char b) {
    return b >= 'a' && b <= 'z' ? b - 32 : b;
}

template <int Width> void ToFixed(TextView s, FixedText<Width>& f) {
    const std::size_t Kept = s.size() < Width ? s.size() : Width;
    std::memcpy(f.Bytes.data(), s.data(), Kept);
    std::memset(f.Bytes.data() + Kept, ' ', Width - Kept);
}

template <int Width> void SwapFixed(FixedText<Width>& f, FixedText<Width>& g) {
    std::swap(f.Bytes, g.Bytes);
}

// The bytes of NumberText(v), at most NumberTextRoom of them, written to end just before End
// without a new text: the first of them. A sign (a blank or a minus sign), then the digits.
constexpr int NumberTextRoom = 11;
char* WriteNumberText(int v, char* End);

// The four bytes at the very start of a line that move its key from bytes 1-5 to bytes 5-9, and
// what is compared after the key from byte 6 to byte 10.
constexpr TextView PrefixMark = "... ";

inline bool BeginsWithPrefixMark(TextView Line) {
    return Line.starts_with(PrefixMark);
}

// ---- Kept as the text service's interface, though only tests, fuzz and benchmarks use it ----

Text NumberText(int v);
int TextLength(TextView s);
// -1, 0 or 1: bytes compared unsigned over the common length, the shorter text lesser.
int CompareText(TextView a, TextView b);
Text LeftPart(TextView s, int n);
Text RightPart(TextView s, int n);
Text MiddlePart(TextView s, int p, int n);
// Position of the first t in s, 1-based; 0 when none, and always 0 for an empty s.
int FindText(TextView s, TextView t);
Text Blanks(int n);

template <int Width> Text FromFixed(const FixedText<Width>& f) {
    return Text(f.View());
}

} // namespace zank
