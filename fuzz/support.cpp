#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zank::fuzzing {

namespace {

std::string Scratch;

void RemoveScratch() {
    std::error_code Ignored;
    std::filesystem::remove_all(Scratch, Ignored);
}

} // namespace

void EnterScratchDirectory() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "zank-fuzz-XXXXXX").string();
    if (!mkdtemp(Pattern.data()) || chdir(Pattern.c_str()) != 0)
        Broken("cannot make the scratch directory");
    Scratch = Pattern;
    std::atexit(RemoveScratch);
}

const std::string& ScratchDirectory() {
    return Scratch;
}

void WriteBytes(const std::string& Path, TextView Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        Broken("cannot write " + Path);
}

Text ReadBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

void Broken(const std::string& What) {
    std::fprintf(stderr, "\nbroken invariant: %s\n", What.c_str());
    std::abort();
}

std::size_t ReadableEnd(TextView Bytes) {
    const std::size_t Mark = Bytes.find('\x1a');
    return Mark == TextView::npos ? Bytes.size() : Mark;
}

ExpectedLine ExpectedLineAt(TextView Bytes, std::size_t Start) {
    const std::size_t End = ReadableEnd(Bytes);
    ExpectedLine Line;
    Line.Start = static_cast<std::int32_t>(Start);
    std::size_t Next = Start;
    bool AfterLineFeed = false;
    while (Next < End) {
        const char Byte = Bytes[Next++];
        if (Byte == '\r' && !AfterLineFeed) {
            if (Next < End && Bytes[Next] == '\n')
                ++Next;
            break;
        }
        AfterLineFeed = Byte == '\n';
        if (Byte != '\0')
            Line.Bytes += Byte;
    }
    Line.Consumed = static_cast<std::int32_t>(Next - Start);
    return Line;
}

std::vector<ExpectedLine> ExpectedLines(TextView Bytes, std::size_t Cap) {
    std::vector<ExpectedLine> Lines;
    const std::size_t End = ReadableEnd(Bytes);
    std::size_t Start = 0;
    while (Start < End && Lines.size() < Cap) {
        Lines.push_back(ExpectedLineAt(Bytes, Start));
        Start += Lines.back().Consumed;
    }
    return Lines;
}

} // namespace zank::fuzzing
