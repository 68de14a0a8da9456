// Times the indexing pass over a generated tag file of 25,000 lines (about 2 MB), with the
// counter written to a stream, and counts the read calls it makes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/run.hpp"
#include "index/index_pass.hpp"
#include "services/console.hpp"
#include "services/files.hpp"

namespace {

using namespace zank;

Text GeneratedTagFile(int LineCount) {
    static const char* const Words[] = {
        "the",      "cat",   "ran",   "away",   "with", "my",       "modem",   "and",
        "never",    "came",  "back",  "...",    "BBS",  "tagline",  "Windows", "error",
        "keyboard", "not",   "found", "press",  "F1",   "continue", "coffee",  "disk",
        "full",     "sysop", "is",    "asleep", "why",  "does",     "it",      "always",
    };
    std::mt19937 Random(1994);
    std::uniform_int_distribution<int> Word(0, std::size(Words) - 1);
    std::uniform_int_distribution<int> Length(40, 110);
    Text Bytes;
    for (int Line = 0; Line < LineCount; ++Line) {
        Text Tag = Line % 7 == 0 ? "... " : "";
        const std::size_t Wanted = Length(Random);
        while (Tag.size() < Wanted)
            Tag += Text(Words[Word(Random)]) + " ";
        Tag.pop_back();
        Bytes += Tag + "\r\n";
    }
    return Bytes;
}

} // namespace

int main() {
    const std::filesystem::path Directory =
        std::filesystem::temp_directory_path() /
        ("zank-index-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(Directory);
    const std::string Path = (Directory / "tags.txt").string();
    const Text Bytes = GeneratedTagFile(25000);
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), Bytes.size());

    RunState Run;
    Run.MaxLines = 25001;
    Run.OffsetTable.assign(Run.MaxLines + 1, 0);
    Run.KeyTable.assign(Run.MaxLines + 1, SortKey{});
    Run.InputName = "TAGS.TXT";
    StartVirtualConsole(OutputMode::Stream, InputMode::Stream);

    constexpr int Rounds = 25;
    std::vector<double> Seconds;
    std::int64_t ReadCalls = 0;
    std::size_t ConsoleBytes = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        OpenFile(Path, TagChannel, FileMode::LineInput);
        const std::int64_t ReadsBefore = SystemReadCount();
        const auto Start = std::chrono::steady_clock::now();
        IndexTagFile(Run);
        const auto End = std::chrono::steady_clock::now();
        ReadCalls = SystemReadCount() - ReadsBefore;
        CloseFiles({TagChannel});
        ConsoleBytes = TakeStreamOutput().size();
        Seconds.push_back(std::chrono::duration<double>(End - Start).count());
    }
    std::filesystem::remove_all(Directory);

    std::sort(Seconds.begin(), Seconds.end());
    std::printf("indexing pass: %d lines, %zu bytes, %zu console bytes\n", Run.LineCount,
                Bytes.size(), ConsoleBytes);
    std::printf("time over %d rounds: best %.2f ms, median %.2f ms\n", Rounds,
                Seconds.front() * 1e3, Seconds[Rounds / 2] * 1e3);
    std::printf("read calls per pass: %lld (%zu blocks of 512 bytes, and the one at the end)\n",
                static_cast<long long>(ReadCalls), (Bytes.size() + 511) / 512);
    return 0;
}
