/*
 * Builds, cuts, compares and searches byte strings. Bad counts, positions and lengths raise
 * IllegalFunctionCall before any storage is taken; the copying then runs inside Yield, which turns
 * a failed allocation into OutOfStringSpace. No state is kept between calls.
 */
#include "services/text.hpp"

#include <new>

namespace zank {

namespace {

// Every text an operation yields is new storage; running out of it is a failure of its own.
template <typename Make> Text Yield(Make MakeText) {
    try {
        return MakeText();
    } catch (const std::bad_alloc&) {
        Raise(Fault::OutOfStringSpace);
    }
}

void RequireCount(int n) {
    if (n < 0)
        Raise(Fault::IllegalFunctionCall);
}

} // namespace

int TextLength(TextView s) {
    return static_cast<int>(s.size());
}

Text Concat(TextView a, TextView b) {
    // A joined length of 32767 passes; 32768 raises.
    if (a.size() + b.size() > MaxTextLength)
        Raise(Fault::IllegalFunctionCall);
    return Yield([&] {
        Text Joined;
        Joined.reserve(a.size() + b.size());
        Joined.append(a).append(b);
        return Joined;
    });
}

int CompareText(TextView a, TextView b) {
    const std::size_t Common = a.size() < b.size() ? a.size() : b.size();
    if (const int Order = std::memcmp(a.data(), b.data(), Common); Order != 0)
        return Order < 0 ? -1 : 1;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

Text LeftPart(TextView s, int n) {
    RequireCount(n);
    return Yield([&] { return Text(s.substr(0, static_cast<std::size_t>(n))); });
}

Text RightPart(TextView s, int n) {
    RequireCount(n);
    // Clamped first, since s.size() - n would wrap below zero: for "abc" and 5, Kept is 3 and the
    // cut starts at 0.
    const std::size_t Kept = static_cast<std::size_t>(n) < s.size() ? n : s.size();
    return Yield([&] { return Text(s.substr(s.size() - Kept)); });
}

Text MiddlePart(TextView s, int p, int n) {
    if (p < 1)
        Raise(Fault::IllegalFunctionCall);
    RequireCount(n);
    // substr throws when its start lies beyond the end, so a p past the text returns empty here.
    if (static_cast<std::size_t>(p) > s.size())
        return Text();
    return Yield([&] { return Text(s.substr(p - 1, static_cast<std::size_t>(n))); });
}

int FindText(TextView s, TextView t) {
    // find gives 0 for an empty t even in an empty s, which would come back as position 1.
    if (s.empty())
        return 0;
    const std::size_t At = s.find(t);
    return At == TextView::npos ? 0 : static_cast<int>(At) + 1;
}

Text UpperCase(TextView s) {
    return Yield([&] {
        Text Upper(s);
        for (char& Byte : Upper)
            Byte = static_cast<char>(UpperByte(static_cast<unsigned char>(Byte)));
        return Upper;
    });
}

Text Blanks(int n) {
    RequireCount(n);
    return Yield([&] { return Text(static_cast<std::size_t>(n), ' '); });
}

Text CharText(int c) {
    if (c < 0 || c > 255)
        Raise(Fault::IllegalFunctionCall);
    return Yield([&] { return Text(1, static_cast<char>(c)); });
}

// Fills backward from End, lowest digit first: -42 stores 2, 4, then the minus sign. The loop runs
// at least once, so 0 still gets a digit.
char* WriteNumberText(int v, char* End) {
    char* First = End;
    // Widened before negating, because the lowest int has no positive int counterpart.
    long Magnitude = v < 0 ? -static_cast<long>(v) : v;
    do {
        *--First = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude > 0);
    *--First = v < 0 ? '-' : ' ';
    return First;
}

Text NumberText(int v) {
    char Bytes[NumberTextRoom];
    char* const End = Bytes + sizeof Bytes;
    const char* const First = WriteNumberText(v, End);
    return Yield([&] { return Text(First, static_cast<std::size_t>(End - First)); });
}

} // namespace zank
