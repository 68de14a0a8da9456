#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zank::bench {

// The generator's random numbers: a plain 64-bit congruential sequence, the same on every
// machine.
struct GeneratorState {
    std::uint64_t Seed = 1994;
};

inline std::uint32_t Draw(GeneratorState& State, std::uint32_t Bound) {
    State.Seed = State.Seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(State.Seed >> 33) % Bound;
}

template <std::size_t N>
const char* PickWord(GeneratorState& State, const char* const (&Words)[N]) {
    return Words[Draw(State, static_cast<std::uint32_t>(N))];
}

inline const char* const Openings[] = {
    "I",       "If",         "The",       "A",         "Why",     "Never",  "Don't",    "Always",
    "My",      "You",        "Life",      "When",      "Windows", "There",  "It's",     "Some",
    "Every",   "Nothing",    "Computers", "Time",      "Money",   "Love",   "Beware",   "Help",
    "Reality", "Experience", "Ignorance", "Sometimes", "All",     "Nobody", "Anything", "Murphy's",
    "Today",   "Tomorrow",   "Real",      "Old",       "This",    "Who",    "What",     "How",
    "Where",   "Be",         "Support",   "Error",     "Press",   "Insert", "Keyboard", "Modem",
    "Sysop",   "BBS",        "Tagline",   "Quantum",   "Cats",    "Dogs",
};

inline const char* const SecondWords[] = {
    "is",  "am",   "was",   "do",   "can't", "will", "never", "says", "are",
    "the", "have", "think", "said", "know",  "has",  "need",  "must", "a",
};

inline const char* const Words[] = {
    "the",     "computer", "never",    "works",    "when",   "you",     "need",    "it",
    "most",    "and",      "always",   "crashes",  "before", "saving",  "a",       "byte",
    "saved",   "is",       "earned",   "of",       "modem",  "tagline", "stolen",  "from",
    "someone", "else",     "cat",      "keyboard", "coffee", "spilled", "on",      "disk",
    "full",    "again",    "in",       "my",       "day",    "we",      "had",     "only",
    "ones",    "zeros",    "to",       "work",     "with",   "lucky",   "get",     "sysop",
    "asleep",  "reboot",   "universe", "please",   "wait",   "forever", "loading", "nothing",
    "happens", "until",    "then",     "panic",
};

inline const char* const Endings[] = {".", "!", "?", "...", " :-)"};

// The first words of a line: a few dozen openings give many shared keys, and one of them
// carries more lines than a group holds.
inline std::string MakeOpening(GeneratorState& State) {
    if (Draw(State, 100) < 7)
        return "Murphy's law";
    std::string Opening = PickWord(State, Openings);
    if (Draw(State, 3) == 0)
        Opening.append(" ").append(PickWord(State, SecondWords));
    return Opening;
}

// A new tagline of 10 to 120 bytes, a third of them led by "... ".
inline std::string MakeLine(GeneratorState& State) {
    std::string Line = Draw(State, 3) == 0 ? "... " : "";
    Line += MakeOpening(State);
    const std::size_t Target = Draw(State, 2) == 0 ? 10 + Draw(State, 111) : 60 + Draw(State, 61);
    while (Line.size() < Target)
        Line.append(" ").append(PickWord(State, Words));
    Line.resize(Target);
    if (Draw(State, 40) == 0)
        Line[Line.size() / 2] = "\x82\x8A\x94\xE1\x9B\xAB"[Draw(State, 6)];
    if (Draw(State, 2) == 0)
        Line += PickWord(State, Endings);
    return Line;
}

// An exact copy of a recent line, a copy in other letter case, or one with trailing blanks.
inline std::string CopyLine(GeneratorState& State, const std::vector<std::string>& Made) {
    const auto Back = static_cast<std::uint32_t>(std::min<std::size_t>(Made.size(), 5000));
    std::string Copy = Made[Made.size() - 1 - Draw(State, Back)];
    const std::uint32_t Kind = Draw(State, 3);
    if (Kind == 0) {
        for (char& Byte : Copy)
            if (Byte >= 'a' && Byte <= 'z' && Draw(State, 4) == 0)
                Byte = static_cast<char>(Byte - 32);
    } else if (Kind == 1) {
        Copy += std::string(1 + Draw(State, 3), ' ');
    }
    return Copy;
}

// A tag file of Lines lines, each ended by CR LF; about one line in eight is a copy.
inline std::string MakeTagFile(int Lines, std::uint64_t Seed = 1994) {
    GeneratorState State{Seed};
    std::vector<std::string> Made;
    std::string File;
    for (int Line = 0; Line < Lines; ++Line) {
        Made.push_back(Made.size() > 50 && Draw(State, 100) < 12 ? CopyLine(State, Made)
                                                                 : MakeLine(State));
        File += Made.back() + "\r\n";
    }
    return File;
}

} // namespace zank::bench
