#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/text.hpp"

namespace zank {

// How a channel uses its file: the same-file rule asks it too.
enum class FileMode { LineInput, LineOutput };

// No system call takes a longer name.
constexpr std::size_t LongestName = 4095;

// The absolute form in which OpenFile opens a name and compares it with the other channels':
// "/" and the backslash separate components. When the directory that holds the named file
// exists, the name is that directory as the kernel reaches it (symbolic links and ".." taken
// as the kernel takes them, so linkdir/../x names what cat linkdir/../x reads) and the last
// component; otherwise "." is dropped and ".." removes the component before it. A name with a
// control byte or one of * ? " + , : ; < = > [ ] | is a bad file name, and so is one longer
// than LongestName; one that begins with a drive letter and a colon names a device that is not
// there.
Text CanonicalName(TextView Name);

// Which file is meant, whatever name it goes by: its device and its inode.
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// An open channel as the same-file rule sees it.
struct OpenChannelName {
    TextView Name; // canonical
    FileMode Mode;
    FileIdentity Identity;
};

// The same-file rule, before Canonical is opened in Mode: an output name that is the name of
// an open channel, or any name that is the name of an open output channel, fails with 55, and
// so does an output name that denotes a file in use (IsFileInUse). Nothing is created or
// changed on the disk.
void RefuseSameFile(const Text& Canonical, FileMode Mode, const std::vector<OpenChannelName>& Open);
// Whether the file opened in Mode is in use already: for output, the file of an open channel;
// for input, that of an open output channel; in either mode, the file or pipe that the
// console writes to when its standard output is redirected, whose text and records would
// overwrite each other, or mix.
bool IsFileInUse(FileIdentity Identity, FileMode Mode, const std::vector<OpenChannelName>& Open);

} // namespace zank
