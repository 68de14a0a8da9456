/*
 * Moves a fuzzer into a temporary directory and works out, straight from the bytes, which lines a
 * reader should hand out. On entry the command line's paths are made absolute first, and only then
 * does the working directory change. The rewritten arguments and the directory live in statics, so
 * they last until the process exits. The expected lines and the check for text after byte 26 both
 * start from the same readable end.
 */
#include "support.hpp"

#include <cstdio>

#include "services/line_reader.hpp"
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace zank::fuzzing {

namespace {

// Owns the characters that ArgumentPointers points into, so it must not change once the pointers
// are taken.
std::vector<std::string> AbsoluteArguments;
std::vector<char*> ArgumentPointers;

bool IsPathFlag(const std::string& Flag) {
    for (const char* Known : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                              "-merge_control_file=", "-features_dir=", "-minimize_crash_out="})
        if (Flag.rfind(Known, 0) == 0)
            return true;
    return false;
}

std::string Absolute(const std::string& Path, const std::string& From) {
    return Path.empty() || Path[0] == '/' ? Path : From + "/" + Path;
}

void MakeArgumentsAbsolute(int* ArgumentCount, char*** Arguments) {
    const std::string From = std::filesystem::current_path().string();
    bool HasArtifactPrefix = false;
    AbsoluteArguments.assign(*Arguments, *Arguments + *ArgumentCount);
    // argv[0] must stay as it is (fork mode starts the fuzzer again by it): give it absolute.
    for (std::size_t At = 1; At < AbsoluteArguments.size(); ++At) {
        std::string& Argument = AbsoluteArguments[At];
        if (Argument.rfind("-artifact_prefix=", 0) == 0)
            HasArtifactPrefix = true;
        if (Argument[0] != '-') {
            Argument = Absolute(Argument, From);
        } else if (IsPathFlag(Argument)) {
            const std::size_t Equals = Argument.find('=');
            // Started in /work, "-dict=words.txt" becomes "-dict=/work/words.txt"; an empty value
            // stays empty.
            Argument = Argument.substr(0, Equals + 1) + Absolute(Argument.substr(Equals + 1), From);
        }
    }
    // Without a prefix libFuzzer writes its findings to the current directory, which by then is
    // the scratch one and is removed at exit. Inserting moves the strings, so it comes before
    // their pointers are collected.
    if (!HasArtifactPrefix)
        AbsoluteArguments.insert(AbsoluteArguments.begin() + 1, "-artifact_prefix=" + From + "/");
    ArgumentPointers.clear();
    for (std::string& Argument : AbsoluteArguments)
        ArgumentPointers.push_back(Argument.data());
    // argv ends with a null pointer that the count leaves out.
    ArgumentPointers.push_back(nullptr);
    *ArgumentCount = static_cast<int>(AbsoluteArguments.size());
    *Arguments = ArgumentPointers.data();
}

// Removed with everything in it when the process exits.
const testing::TempDir& Scratch() {
    static const testing::TempDir Directory;
    return Directory;
}

} // namespace

void EnterScratchDirectory(int* ArgumentCount, char*** Arguments) {
    MakeArgumentsAbsolute(ArgumentCount, Arguments);
    if (chdir(Scratch().Path.c_str()) != 0)
        Broken("cannot enter the scratch directory");
}

const std::string& ScratchDirectory() {
    return Scratch().Path;
}

void Broken(const std::string& What) {
    std::fprintf(stderr, "\nbroken invariant: %s\n", What.c_str());
    std::abort();
}

std::size_t ReadableEnd(TextView Bytes) {
    const std::size_t Mark = Bytes.find('\x1a');
    return Mark == TextView::npos ? Bytes.size() : Mark;
}

bool ExpectedTextAfterMark(TextView Bytes) {
    const std::size_t Mark = ReadableEnd(Bytes);
    // Equal only when there is no byte 26: one in last place gives the size less 1.
    if (Mark == Bytes.size())
        return false;
    // The explicit length 4 keeps the leading zero byte from ending the set.
    return Bytes.substr(Mark + 1, MarkLookAhead).find_first_not_of(TextView("\0\r\n\x1a", 4)) !=
           TextView::npos;
}

namespace {

// The line that begins at the 0-based Next, where reading by lines stops at End; Next moves
// past its line end.
Text ExpectedLineAt(TextView Bytes, std::size_t& Next, std::size_t End) {
    Text Line;
    while (Next < End) {
        const char Byte = Bytes[Next++];
        if (Byte == '\n')
            break;
        // CR LF is one line end, a lone CR another.
        if (Byte == '\r') {
            if (Next < End && Bytes[Next] == '\n')
                ++Next;
            break;
        }
        if (Byte != '\0')
            Line += Byte;
    }
    return Line;
}

} // namespace

std::vector<Text> ExpectedLines(TextView Bytes, std::size_t Cap) {
    std::vector<Text> Lines;
    const std::size_t End = ReadableEnd(Bytes);
    std::size_t Next = 0;
    // "A\r\n\nB" gives "A", "" and "B"; a final line end adds no empty line, and empty input gives
    // none.
    while (Next < End && Lines.size() < Cap)
        Lines.push_back(ExpectedLineAt(Bytes, Next, End));
    return Lines;
}

} // namespace zank::fuzzing
