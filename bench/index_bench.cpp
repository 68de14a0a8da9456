// Times the indexing pass over a generated tag file of 25,000 lines (about 2 MB), with the
// counter written to a stream, and counts the read calls it makes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "index/index_pass.hpp"
#include "services/files.hpp"
#include "support/process.hpp"
#include "support/tables.hpp"
#include "support/virtual_console.hpp"
#include "tables/run_tables.hpp"
#include "tag_generator.hpp"

using namespace zank;

namespace {

// The read calls that this process has made so far, as the kernel counts them.
std::int64_t ReadsSoFar() {
    std::ifstream Counts("/proc/self/io");
    std::string Name;
    std::int64_t Value = 0;
    while (Counts >> Name >> Value)
        if (Name == "syscr:")
            return Value;
    return -1;
}

} // namespace

int main() {
    const testing::TempDir Directory;
    const std::string Path = Directory / "tags.txt";
    const Text Bytes = zank::bench::MakeTagFile(LineCap);
    testing::WriteFile(Path, Bytes);
    RunTables Tables = testing::MakeTables();

    constexpr int Rounds = 25;
    std::vector<double> Seconds;
    std::int64_t ReadsPerPass = 0;
    std::size_t ConsoleBytes = 0;
    for (int Round = 0; Round < Rounds; ++Round) {
        OpenFile(Path, TagChannel, FileMode::LineInput);
        const std::int64_t ReadsBefore = ReadsSoFar();
        const auto Start = std::chrono::steady_clock::now();
        IndexTagFile(Tables, "TAGS.TXT");
        const auto End = std::chrono::steady_clock::now();
        ReadsPerPass = ReadsSoFar() - ReadsBefore;
        CloseFiles({TagChannel});
        ConsoleBytes = testing::TakeStreamOutput().size();
        Seconds.push_back(std::chrono::duration<double>(End - Start).count());
    }

    std::sort(Seconds.begin(), Seconds.end());
    std::printf("indexing pass: %d lines, %zu bytes, %zu console bytes\n", Tables.LineCount,
                Bytes.size(), ConsoleBytes);
    std::printf("time over %d rounds: best %.2f ms, median %.2f ms\n", Rounds,
                Seconds.front() * 1e3, Seconds[Rounds / 2] * 1e3);
    std::printf("read calls per pass: %lld\n", static_cast<long long>(ReadsPerPass));
    return 0;
}
