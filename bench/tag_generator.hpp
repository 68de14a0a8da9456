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

constexpr std::size_t ShortestLine = 10;
constexpr std::size_t LongestLine = 120;

// A new tagline of 10 to 120 bytes, a third of them led by "... ", one in forty with a byte
// from 128 to 255.
inline std::string MakeLine(GeneratorState& State) {
    std::string Line = Draw(State, 3) == 0 ? "... " : "";
    Line += MakeOpening(State);
    const std::string Ending = Draw(State, 2) == 0 ? PickWord(State, Endings) : "";
    const std::size_t Target =
        Draw(State, 2) == 0 ? ShortestLine + Draw(State, 111) : 60 + Draw(State, 61);
    const std::size_t Body = Target > Ending.size() + 5 ? Target - Ending.size() : Target;
    while (Line.size() < Body)
        Line.append(" ").append(PickWord(State, Words));
    Line.resize(Body);
    if (Draw(State, 40) == 0)
        Line[Line.size() / 2] = "\x82\x8A\x94\xE1\x9B\xAB"[Draw(State, 6)];
    return Body == Target ? Line : Line + Ending;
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
        const std::size_t Blanks =
            std::min<std::size_t>(1 + Draw(State, 3), LongestLine - Copy.size());
        Copy += std::string(Blanks, ' ');
    }
    return Copy;
}

// A tag file of Lines lines, each ended by CR LF: new lines made by MakeOne, and, once there
// are some, CopyPercent lines in a hundred copies of recent ones.
template <typename LineMaker>
std::string MakeFile(int Lines, std::uint64_t Seed, std::uint32_t CopyPercent, LineMaker MakeOne) {
    GeneratorState State{Seed};
    std::vector<std::string> Made;
    std::string File;
    for (int Line = 0; Line < Lines; ++Line) {
        Made.push_back(Made.size() > 50 && Draw(State, 100) < CopyPercent ? CopyLine(State, Made)
                                                                          : MakeOne(State));
        File += Made.back() + "\r\n";
    }
    return File;
}

// A tag file of Lines lines; about one line in eight is a copy.
inline std::string MakeTagFile(int Lines, std::uint64_t Seed = 1994) {
    return MakeFile(Lines, Seed, 12, MakeLine);
}

// A tagline shaped like those of real tag files: most of 30 to 80 bytes (about 50 on the
// average), a few shorter, one in a hundred led by "... ", one in two hundred with a byte from
// 128 to 255; its first words from the whole vocabulary, so that keys are many and runs short.
inline std::string MakeRealisticLine(GeneratorState& State) {
    std::string Line = Draw(State, 100) == 0 ? "... " : "";
    std::string First = Draw(State, 2) == 0 ? PickWord(State, Openings) : PickWord(State, Words);
    First[0] = First[0] >= 'a' && First[0] <= 'z' ? static_cast<char>(First[0] - 32) : First[0];
    Line += First;
    const std::size_t Target =
        Draw(State, 10) == 0 ? 12 + Draw(State, 18) : 30 + (Draw(State, 51) + Draw(State, 51)) / 2;
    while (Line.size() < Target)
        Line.append(" ").append(PickWord(State, Words));
    Line.resize(Target);
    if (Draw(State, 200) == 0)
        Line[Line.size() / 2] = "\x82\x8A\x94\xE1\x9B\xAB"[Draw(State, 6)];
    return Line + PickWord(State, Endings);
}

// A tag file of Lines realistic taglines; about one in twenty is a copy.
inline std::string MakeRealisticTagFile(int Lines, std::uint64_t Seed = 1317) {
    return MakeFile(Lines, Seed, 5, MakeRealisticLine);
}

} // namespace zank::bench
