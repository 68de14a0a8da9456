// Opens files by arbitrary names. Every opening either binds the channel or raises one of the
// codes the name rules allow, and an output name that denotes the open tag file is refused.
// Names are only ever opened for writing when they stay inside the scratch directory, and
// whatever they create there is removed again.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "services/file_names.hpp"
#include "services/files.hpp"
#include "support.hpp"
#include "tables/run_tables.hpp"

namespace zank::fuzzing {
namespace {

namespace fs = std::filesystem;

constexpr int ThirdChannel = 3;

const Text TagName = "tags.txt";
const Text TagBytes = "Hello\r\nWorld\r\n";
const Text InnerName = "sub/inner.txt";
const std::vector<std::string> FixtureNames = {"tags.txt", "sub",  "link",
                                               "hard",     "pipe", "sub/inner.txt"};

void MakeFixture() {
    WriteFile(TagName, TagBytes);
    fs::create_directory("sub");
    WriteFile(InnerName, "Inner\r\n");
    fs::create_symlink(TagName, "link");
    fs::create_hard_link(TagName, "hard");
    if (mkfifo("pipe", 0600) != 0)
        Broken("cannot make the FIFO");
}

// Removes whatever an opening created, fills the inner file again (an output file may have
// emptied it) and checks that the tag file and its links are as they were.
void RestoreFixture() {
    for (const fs::path& Directory : {fs::path("."), fs::path("sub")})
        for (const fs::directory_entry& Entry : fs::directory_iterator(Directory)) {
            const std::string Name = Entry.path().lexically_relative(".").string();
            if (std::find(FixtureNames.begin(), FixtureNames.end(), Name) == FixtureNames.end())
                fs::remove_all(Entry.path());
        }
    WriteFile(InnerName, "Inner\r\n");
    Check(ReadFile(TagName) == TagBytes, "the tag file changed");
    Check(fs::is_symlink("link") && fs::hard_link_count(TagName) == 2 && fs::is_fifo("pipe"),
          "the fixture changed");
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

struct Resolved {
    bool Inside = false; // relative, and never climbs out of the scratch directory
    std::string Path;    // the name with "." and ".." taken lexically, "/" between components
    bool Empty = true;   // no component is left: the name is the directory itself
};

// Takes the name apart as the name rules do: both separators, "." dropped, ".." removing the
// component before it, other empty components kept as typed.
Resolved Resolve(TextView Name) {
    Resolved Result;
    if (Name.empty() || IsSeparator(Name[0]) || (Name.size() >= 2 && Name[1] == ':'))
        return Result;
    std::vector<std::string> Components;
    std::string Component;
    for (std::size_t At = 0; At <= Name.size(); ++At) {
        if (At < Name.size() && !IsSeparator(Name[At])) {
            Component += Name[At];
            continue;
        }
        if (Component == "..") {
            // An empty component names no directory: ".." climbs over it to the one before.
            while (!Components.empty() && Components.back().empty())
                Components.pop_back();
            if (Components.empty())
                return Result;
            Components.pop_back();
        } else if (Component != ".") {
            Components.push_back(Component);
        }
        Component.clear();
    }
    Result.Inside = true;
    Result.Empty = Components.empty();
    for (std::size_t At = 0; At < Components.size(); ++At)
        Result.Path += (At == 0 ? "" : "/") + Components[At];
    return Result;
}

// Whether the name, taken lexically from the current directory, reaches a system area whose
// files must never be opened, not even by mistake.
bool ReachesSystemArea(TextView Name) {
    std::string Joined = IsSeparator(Name.empty() ? 'x' : Name[0])
                             ? std::string(Name)
                             : ScratchDirectory() + "/" + std::string(Name);
    std::replace(Joined.begin(), Joined.end(), '\\', '/');
    const std::string Normal = fs::path(Joined).lexically_normal().string();
    for (const char* Area : {"/dev", "/proc", "/sys", "/run"})
        if (Normal.rfind(Area, 0) == 0)
            return true;
    return false;
}

bool IsTagFile(const Resolved& Name) {
    struct stat Named {
    }, Tag{};
    const std::string Path = Name.Empty ? "." : "./" + Name.Path;
    return stat(Path.c_str(), &Named) == 0 && stat(TagName.c_str(), &Tag) == 0 &&
           Named.st_dev == Tag.st_dev && Named.st_ino == Tag.st_ino;
}

// Opening a FIFO waits for its other end, as it should; the fuzzer must not wait. The name is
// opened in its canonical form, so that is the one asked.
bool MayWait(TextView Name) {
    Text Canonical;
    if (CodeOf([&] { Canonical = CanonicalName(Name); }) != 0)
        return false;
    struct stat Named {};
    return stat(Canonical.c_str(), &Named) == 0 && !S_ISREG(Named.st_mode) &&
           !S_ISDIR(Named.st_mode);
}

bool IsOneOf(int Code, std::initializer_list<int> Codes) {
    return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}

bool HasDrive(TextView Name) {
    return Name.size() >= 2 && Name[1] == ':' &&
           ((Name[0] >= 'A' && Name[0] <= 'Z') || (Name[0] >= 'a' && Name[0] <= 'z'));
}

bool IsRejectedByte(unsigned char Byte) {
    return Byte < 32 || TextView("*?\"+,:;<=>[]|").find(static_cast<char>(Byte)) != TextView::npos;
}

bool HasRejectedByte(TextView Name) {
    return std::any_of(Name.begin() + (HasDrive(Name) ? 2 : 0), Name.end(),
                       [](char Byte) { return IsRejectedByte(static_cast<unsigned char>(Byte)); });
}

// Whether every component of a name inside the scratch directory can reach the operating
// system: the whole name well below the length limit and no component too long for it.
bool IsPlainLength(const Resolved& Where) {
    if (ScratchDirectory().size() + 1 + Where.Path.size() > 4000)
        return false;
    std::size_t Run = 0;
    for (char Byte : Where.Path) {
        Run = Byte == '/' ? 0 : Run + 1;
        if (Run > 255)
            return false;
    }
    return true;
}

// The code that the name rules alone decide, before the file system is asked; 0 when they
// leave it to the file system.
int CodeOfName(TextView Name, const Resolved& Where) {
    if (Name.empty())
        return Fault::BadFileNameOrNumber;
    if (HasDrive(Name))
        return Fault::DeviceUnavailable;
    if (HasRejectedByte(Name))
        return Fault::BadFileName;
    if (Where.Inside && ScratchDirectory().size() + 1 + Where.Path.size() > 4100)
        return Fault::BadFileName;
    return 0;
}

void CheckNameCode(int Code, TextView Name, const Resolved& Where) {
    const int Decided = CodeOfName(Name, Where);
    if (Decided != 0)
        Check(Code == Decided, "the name rules gave another code");
    else if (Where.Inside && IsPlainLength(Where))
        Check(Code != Fault::BadFileName && Code != Fault::DeviceUnavailable,
              "a plain name inside the directory was refused");
}

bool IsCanonical(TextView Canonical) {
    if (Canonical.empty() || Canonical[0] != '/' || Canonical.size() > 4095 ||
        Canonical.find('\\') != TextView::npos || HasRejectedByte(Canonical))
        return false;
    const Text Framed = Text(Canonical) + "/";
    return Framed.find("/./") == Text::npos && Framed.find("/../") == Text::npos;
}

// A name without its empty components: the kernel's name of a directory that exists has none,
// and the fixture holds no symbolic link to a directory, so within it the kernel's name and
// the components' name differ in them alone.
std::string WithoutEmptyComponents(TextView Name) {
    std::string Plain;
    for (char Byte : Name)
        if (Byte != '/' || Plain.empty() || Plain.back() != '/')
            Plain += Byte;
    if (Plain.size() > 1 && Plain.back() == '/')
        Plain.pop_back();
    return Plain;
}

// The canonical name is absolute and plain, and inside the scratch directory it is the one
// that the name's own components give, but for empty components.
void CheckCanonicalName(TextView Name, const Resolved& Where) {
    Text Canonical;
    const int Code = CodeOf([&] { Canonical = CanonicalName(Name); });
    if (Code != 0) {
        Check(IsOneOf(Code, {Fault::BadFileName, Fault::DeviceUnavailable}),
              "CanonicalName raised an unexpected code");
        if (!Name.empty())
            CheckNameCode(Code, Name, Where);
        return;
    }
    Check(IsCanonical(Canonical), "CanonicalName gave a name that is not canonical");
    if (!Where.Inside)
        return;
    const std::string Expected = ScratchDirectory() + (Where.Empty ? "" : "/" + Where.Path);
    Check(WithoutEmptyComponents(Canonical) == WithoutEmptyComponents(Expected),
          "CanonicalName differs from the name's own components");
}

int Open(TextView Name, int Channel, FileMode Mode) {
    return CodeOf([&] { OpenFile(Name, Channel, Mode); });
}

// Reading never creates anything, so any name will do.
void OpenForReading(TextView Name, const Resolved& Where) {
    const int Code = Open(Name, TagChannel, FileMode::LineInput);
    Check(IsOneOf(Code, {0, Fault::BadFileNameOrNumber, Fault::FileNotFound, Fault::BadFileName,
                         Fault::TooManyFiles, Fault::DeviceUnavailable, Fault::PathFileAccessError,
                         Fault::PathNotFound}),
          "LineInput raised an unexpected code");
    CheckNameCode(Code, Name, Where);
    if (Code == 0 && Where.Inside)
        Check(Open(Name, OutputChannel, FileMode::LineOutput) == Fault::FileAlreadyOpen,
              "an output name equal to an open channel's was not refused");
    CloseFiles({});
}

// With the tag file open, the name as output is refused exactly when it denotes the tag file.
void OpenForWriting(TextView Name, const Resolved& Where) {
    OpenFile(TagName, TagChannel, FileMode::LineInput);
    const bool Same = CodeOfName(Name, Where) == 0 && IsTagFile(Where);
    const int Code = Open(Name, OutputChannel, FileMode::LineOutput);
    Check(IsOneOf(Code, {0, Fault::BadFileNameOrNumber, Fault::FileAlreadyOpen, Fault::BadFileName,
                         Fault::TooManyFiles, Fault::DeviceUnavailable, Fault::PermissionDenied,
                         Fault::PathFileAccessError, Fault::PathNotFound}),
          "LineOutput raised an unexpected code");
    CheckNameCode(Code, Name, Where);
    Check((Code == Fault::FileAlreadyOpen) == Same,
          Same ? "an output name that denotes the tag file was not refused"
               : "an output name was refused as the tag file");
    if (Code == 0) {
        Check(Open(Name, ThirdChannel, FileMode::LineInput) == Fault::FileAlreadyOpen,
              "LineInput of the open output file was not refused");
    }
    CloseFiles({});
    RestoreFixture();
}

} // namespace
} // namespace zank::fuzzing

using namespace zank;
using namespace zank::fuzzing;

extern "C" int LLVMFuzzerInitialize(int* ArgumentCount, char*** Arguments) {
    EnterScratchDirectory(ArgumentCount, Arguments);
    MakeFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const TextView Name(reinterpret_cast<const char*>(Data), Size);
    if (ReachesSystemArea(Name))
        return -1;
    const Resolved Where = Resolve(Name);
    CheckCanonicalName(Name, Where);
    if (MayWait(Name))
        return 0;
    OpenForReading(Name, Where);
    if (Where.Inside)
        OpenForWriting(Name, Where);
    return 0;
}
