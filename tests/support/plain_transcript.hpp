#pragma once

// What a terminal without cursor sequences (TERM=dumb, an editor's shell buffer) holds after
// the bytes that it was sent.
#include <cstddef>
#include <string>
#include <vector>

namespace zank::testing {

// Lines, of which CR goes back to the start of the last and LF begins a new one; it stands on
// a fresh line at first. The glyphs are ASCII: any other byte is noted in Faults, as is an
// escape sequence; a bell moves nothing.
struct PlainTranscript {
    std::vector<std::string> Lines{""};
    std::size_t Column = 0;
    std::vector<std::string> Faults;

    void Take(const char* Bytes, std::size_t Length);
    void Take(const std::string& Bytes) { Take(Bytes.data(), Bytes.size()); }
    // Every line, its trailing blanks dropped and the closing report's time masked.
    std::vector<std::string> Shown() const;
};

// Whether every one of Wanted stands in Lines, in Wanted's order, other lines between them
// or not.
bool InOrderWithin(const std::vector<std::string>& Wanted, const std::vector<std::string>& Lines);

// Rows one a line, each after a bar, for a failure's message.
std::string Listed(const std::vector<std::string>& Rows);

} // namespace zank::testing
