#include "services/file_names.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zank {

namespace {

bool IsSeparator(char Byte) {
    return Byte == '/' || Byte == '\\';
}

bool IsForbidden(unsigned char Byte) {
    return Byte < 32 || std::strchr("*?\"+,:;<=>[]|", Byte) != nullptr;
}

bool IsDriveLetter(char Byte) {
    return (Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z');
}

// A directory whose name is longer than any name that can be opened makes every name in it
// too long.
Text CurrentDirectory() {
    std::vector<char> Buffer(LongestName + 1);
    if (getcwd(Buffer.data(), Buffer.size()) != nullptr)
        return Text(Buffer.data());
    if (errno == ERANGE || errno == ENAMETOOLONG)
        Raise(Fault::BadFileName, ENAMETOOLONG);
    Raise(Fault::DeviceUnavailable, errno);
}

// The name from the root: the current directory before a relative one, every separator a "/".
Text JoinedName(TextView Name) {
    Text Joined = !Name.empty() && IsSeparator(Name[0]) ? Text() : CurrentDirectory() + "/";
    for (char Byte : Name)
        Joined += IsSeparator(Byte) ? '/' : Byte;
    return Joined;
}

// The pieces of a name between its separators; an absolute name begins with an empty piece.
std::vector<Text> SplitComponents(TextView Name) {
    std::vector<Text> Pieces(1);
    for (char Byte : Name) {
        if (IsSeparator(Byte))
            Pieces.emplace_back();
        else
            Pieces.back() += Byte;
    }
    return Pieces;
}

void ClimbOne(std::vector<Text>& Components) {
    while (!Components.empty() && Components.back().empty())
        Components.pop_back();
    if (Components.empty())
        Raise(Fault::BadFileName);
    Components.pop_back();
}

Text JoinComponents(const std::vector<Text>& Components) {
    Text Joined = "/";
    for (std::size_t At = 0; At < Components.size(); ++At) {
        if (At > 0)
            Joined += '/';
        Joined += Components[At];
    }
    return Joined;
}

// The name taken by its components alone, where no directory on its way can be asked: "."
// dropped, ".." removing the component before it, other empty components kept as typed.
Text LexicalName(TextView Joined) {
    std::vector<Text> Typed = SplitComponents(Joined);
    std::vector<Text> Components;
    for (std::size_t At = 1; At < Typed.size(); ++At) {
        if (Typed[At] == "..")
            ClimbOne(Components);
        else if (Typed[At] != ".")
            Components.push_back(std::move(Typed[At]));
    }
    return JoinComponents(Components);
}

// The directory that Path reaches as the kernel walks it, symbolic links and ".." and all;
// empty when Path is no directory that can be reached.
Text RealDirectory(const Text& Path) {
    char* const Real = realpath(Path.c_str(), nullptr);
    if (Real == nullptr)
        return Text();
    Text Resolved(Real);
    std::free(Real);
    struct stat Status {};
    if (stat(Resolved.c_str(), &Status) != 0 || !S_ISDIR(Status.st_mode))
        return Text();
    return Resolved;
}

// The name as the kernel resolves it, when the directory that holds it exists: that directory
// made real, and the last component after it. A last component of "." or ".." is resolved
// with the rest. Empty when the directory does not exist.
Text KernelName(const Text& Joined) {
    const std::size_t Last = Joined.rfind('/');
    const TextView LastComponent = TextView(Joined).substr(Last + 1);
    if (LastComponent == "." || LastComponent == "..")
        return RealDirectory(Joined);
    const Text Directory = RealDirectory(Last == 0 ? Text("/") : Joined.substr(0, Last));
    if (Directory.empty())
        return Text();
    return (Directory == "/" ? Text() : Directory) + "/" + Text(LastComponent);
}

} // namespace

Text CanonicalName(TextView Name) {
    if (Name.size() >= 2 && IsDriveLetter(Name[0]) && Name[1] == ':')
        Raise(Fault::DeviceUnavailable);
    const Text Joined = JoinedName(Name);
    for (unsigned char Byte : Name)
        if (IsForbidden(Byte))
            Raise(Fault::BadFileName);
    Text Canonical = KernelName(Joined);
    if (Canonical.empty())
        Canonical = LexicalName(Joined);
    if (Canonical.size() > LongestName)
        Raise(Fault::BadFileName);
    return Canonical;
}

// A terminal or a device such as /dev/null keeps nothing that the console could overwrite.
bool IsConsoleStream(FileIdentity Identity) {
    struct stat Status {};
    return fstat(STDOUT_FILENO, &Status) == 0 && !S_ISCHR(Status.st_mode) &&
           FileIdentity{Status.st_dev, Status.st_ino} == Identity;
}

bool IsFileInUse(FileIdentity Identity, FileMode Mode, const std::vector<OpenChannelName>& Open) {
    if (IsConsoleStream(Identity))
        return true;
    for (const OpenChannelName& Other : Open)
        if (Other.Identity == Identity &&
            (Mode == FileMode::LineOutput || Other.Mode == FileMode::LineOutput))
            return true;
    return false;
}

// An output file that is a file already open would destroy it at the first flush, so the
// name and, when it exists, the file itself are compared with every open channel and the
// console's stream.
void RefuseSameFile(const Text& Canonical, FileMode Mode,
                    const std::vector<OpenChannelName>& Open) {
    for (const OpenChannelName& Other : Open)
        if (Other.Name == Canonical &&
            (Mode == FileMode::LineOutput || Other.Mode == FileMode::LineOutput))
            Raise(Fault::FileAlreadyOpen);
    struct stat Status {};
    if (Mode == FileMode::LineOutput && stat(Canonical.c_str(), &Status) == 0 &&
        IsFileInUse({Status.st_dev, Status.st_ino}, Mode, Open))
        Raise(Fault::FileAlreadyOpen);
}

} // namespace zank
