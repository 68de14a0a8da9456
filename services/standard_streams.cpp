#include "services/standard_streams.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/system_calls.hpp"

namespace zank {

namespace {

// The device that a terminal descriptor reaches. /dev/tty has a device number of its own, so
// the terminal is asked which one it is; where it cannot say, the node's own number serves.
bool TerminalDevice(int Descriptor, unsigned long long& Device) {
    if (!isatty(Descriptor))
        return false;
    unsigned int Asked = 0;
    if (ioctl(Descriptor, TIOCGDEV, &Asked) == 0) {
        Device = Asked;
        return true;
    }
    struct stat Status {};
    if (fstat(Descriptor, &Status) != 0)
        return false;
    Device = Status.st_rdev;
    return true;
}

bool SameTerminal(int First, int Second) {
    unsigned long long FirstDevice = 0;
    unsigned long long SecondDevice = 0;
    return TerminalDevice(First, FirstDevice) && TerminalDevice(Second, SecondDevice) &&
           FirstDevice == SecondDevice;
}

bool SameFile(int First, int Second) {
    struct stat FirstStatus {};
    struct stat SecondStatus {};
    return fstat(First, &FirstStatus) == 0 && fstat(Second, &SecondStatus) == 0 &&
           FirstStatus.st_dev == SecondStatus.st_dev && FirstStatus.st_ino == SecondStatus.st_ino;
}

// A name is shown as typed, but a control byte in it must not act on a terminal.
void AddShownName(Text& Line, TextView Name) {
    for (const char Byte : Name) {
        const auto Code = static_cast<unsigned char>(Byte);
        if (Code >= 32 && Code != 127) {
            Line += Byte;
            continue;
        }
        switch (Byte) {
        case '\t':
            Line += "\\t";
            break;
        case '\n':
            Line += "\\n";
            break;
        case '\r':
            Line += "\\r";
            break;
        default: {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\%03o", Code);
            Line += Escape;
        }
        }
    }
}

// One write of the whole line; a standard error that refuses it has nobody to tell.
void WriteToStandardError(const Text& Line) {
    RetryInterrupted([&] { return write(STDERR_FILENO, Line.data(), Line.size()); });
}

} // namespace

bool IsStandardOutputTerminal(int Descriptor) {
    return SameTerminal(Descriptor, STDOUT_FILENO);
}

bool StandardErrorApart() {
    struct stat Status {};
    if (fstat(STDERR_FILENO, &Status) != 0)
        return false;
    return !SameFile(STDERR_FILENO, STDOUT_FILENO) && !SameTerminal(STDERR_FILENO, STDOUT_FILENO);
}

Text FailureLine(TextView Name, int Reason, TextView Message) {
    Text Line = "zank: ";
    if (!Name.empty()) {
        AddShownName(Line, Name);
        Line += ": ";
    }
    if (Reason != 0) {
        Line += std::strerror(Reason);
        Line += " (";
        Line += Message;
        Line += ")";
    } else {
        Line += Message;
    }
    Line += '\n';
    return Line;
}

void TellFailure(TextView Name, int Reason, TextView Message) {
    if (StandardErrorApart())
        WriteToStandardError(FailureLine(Name, Reason, Message));
}

void TellStandardOutputFailure(int Reason) {
    if (StandardErrorApart())
        WriteToStandardError(Text("zank: standard output: ") + std::strerror(Reason) + "\n");
}

} // namespace zank
