/*
 * Replays console bytes into lines of text, and offers helpers that compare and print rows. Take
 * keeps its position in Column and the last element of Lines, so the bytes may arrive in pieces of
 * any size.
 */
#include "support/plain_transcript.hpp"

#include "support/console_texts.hpp"

namespace zank::testing {

void PlainTranscript::Take(const char* Bytes, std::size_t Length) {
    for (std::size_t At = 0; At < Length; ++At) {
        const char Byte = Bytes[At];
        if (Byte == '\r') {
            Column = 0;
        } else if (Byte == '\n') {
            Lines.emplace_back();
            Column = 0;
        } else if (Byte == '\a') {
        } else if (Byte >= ' ' && Byte < '\x7f') {
            std::string& Line = Lines.back();
            // A glyph replaces what stands at Column and leaves the rest: "abc", CR, "X" gives
            // "Xbc".
            if (Line.size() <= Column)
                Line.resize(Column + 1, ' ');
            Line[Column++] = Byte;
        } else {
            Faults.push_back("byte " + std::to_string(static_cast<unsigned char>(Byte)) +
                             " on line " + std::to_string(Lines.size()));
        }
    }
}

std::vector<std::string> PlainTranscript::Shown() const {
    std::vector<std::string> Rows;
    // Works on a copy, since erase changes the line. For a blank line npos + 1 wraps to 0 and
    // everything goes.
    for (std::string Line : Lines)
        Rows.push_back(MaskTime(Line.erase(Line.find_last_not_of(' ') + 1)));
    return Rows;
}

bool InOrderWithin(const std::vector<std::string>& Wanted, const std::vector<std::string>& Lines) {
    std::size_t Next = 0;
    for (const std::string& Line : Lines)
        if (Next < Wanted.size() && Line == Wanted[Next])
            ++Next;
    return Next == Wanted.size();
}

std::string Listed(const std::vector<std::string>& Rows) {
    std::string Text;
    for (const std::string& Row : Rows)
        Text += "|" + Row + "\n";
    return Text;
}

} // namespace zank::testing
