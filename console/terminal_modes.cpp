#include "console/terminal_modes.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "services/system_calls.hpp"

namespace zank {

namespace {

enum class ConsoleMode { Found, Quiet, Polling, GivingBack };

// The modes, worked out once at start, so that a signal handler only has to set one.
struct TerminalModes {
    int Fd = -1;
    bool Known = false;
    termios Found{};
    termios Quiet{};
    termios Polling{};
    termios GivingBack{};
    // The mode as the system reports it after the console set it last, or as found.
    termios LastSet{};
    bool Owned = true;
    bool KeyMode = false;
    bool AnswersAwaited = false;
};

TerminalModes Modes;
// Whether the terminal stands in a mode other than the one found: what a handler restores.
volatile std::sig_atomic_t ModeChanged = 0;

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether the terminal still stands in the mode that the console set last. Once another
// program has changed it, the mode is that program's.
bool StillOwned() {
    termios Now{};
    if (Modes.Owned && (tcgetattr(Modes.Fd, &Now) != 0 || !SameSettings(Now, Modes.LastSet)))
        Modes.Owned = false;
    return Modes.Owned;
}

// An interrupted change is made again, without anything else between the tries: safe in a
// signal handler.
bool SetModeWithoutPause(int Fd, const termios& Mode) {
    for (int Tries = 0; Tries < InterruptedTries; ++Tries) {
        if (tcsetattr(Fd, TCSANOW, &Mode) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
    return false;
}

// Through the retry of every interrupted call; where that gives up, since the time for the
// end's last writes has passed, the change is still made: a terminal left without its echo is
// worse than an end a moment late.
bool SetMode(const termios& Mode) {
    if (RetryInterrupted([&] { return tcsetattr(Modes.Fd, TCSANOW, &Mode); }) == 0)
        return true;
    return errno == EINTR && SetModeWithoutPause(Modes.Fd, Mode);
}

// The mode found is set again only where another stands.
void Apply(const termios& Mode, bool Found) {
    if (!Modes.Known || (Found && !ModeChanged) || !InForegroundOf(Modes.Fd) || !StillOwned())
        return;
    if (!SameSettings(Mode, Modes.LastSet)) {
        if (!Found)
            ModeChanged = 1;
        if (!SetMode(Mode))
            return;
        tcgetattr(Modes.Fd, &Modes.LastSet);
    }
    if (Found)
        ModeChanged = 0;
}

ConsoleMode WantedMode() {
    if (Modes.KeyMode || Modes.AnswersAwaited)
        return ConsoleMode::Polling;
    return ConsoleMode::Quiet;
}

void ApplyMode(ConsoleMode Mode) {
    switch (Mode) {
    case ConsoleMode::Found:
        Apply(Modes.Found, true);
        break;
    case ConsoleMode::Quiet:
        Apply(Modes.Quiet, false);
        break;
    case ConsoleMode::Polling:
        Apply(Modes.Polling, false);
        break;
    case ConsoleMode::GivingBack:
        Apply(Modes.GivingBack, false);
        break;
    }
}

void WorkOutModes() {
    Modes.Quiet = Modes.Found;
    Modes.Quiet.c_lflag &= ~(ECHO | ECHONL);
    // The bytes as typed: a CR is the Enter key, and what is given back is translated once.
    Modes.Polling = Modes.Quiet;
    Modes.Polling.c_lflag &= ~ICANON;
    Modes.Polling.c_iflag &= ~(ICRNL | INLCR | IGNCR);
    Modes.Polling.c_cc[VMIN] = 0;
    Modes.Polling.c_cc[VTIME] = 0;
    Modes.GivingBack = Modes.Quiet;
    Modes.GivingBack.c_lflag &= ~ISIG;
    Modes.GivingBack.c_iflag &= ~IXON;
}

} // namespace

void AdoptTerminal(int Fd) {
    RestoreTerminalMode();
    Modes = TerminalModes{};
    Modes.Fd = Fd;
    Modes.Known = Fd >= 0 && tcgetattr(Fd, &Modes.Found) == 0;
    if (!Modes.Known)
        return;
    WorkOutModes();
    Modes.LastSet = Modes.Found;
    ApplyConsoleMode();
}

bool TerminalAdopted() {
    return Modes.Known;
}

bool InForegroundOf(int Fd) {
    const pid_t Group = tcgetpgrp(Fd);
    return Group < 0 || Group == getpgrp();
}

bool InForeground() {
    return Modes.Known && InForegroundOf(Modes.Fd);
}

bool TerminalModeOwned() {
    return Modes.Known && StillOwned();
}

void EnterKeyMode() {
    if (Modes.KeyMode)
        return;
    Modes.KeyMode = true;
    ApplyMode(ConsoleMode::Polling);
}

void LeaveKeyMode() {
    if (!Modes.KeyMode)
        return;
    // Cleared first, since WantedMode puts key mode before the resting one.
    Modes.KeyMode = false;
    ApplyConsoleMode();
}

bool InKeyMode() {
    return Modes.KeyMode;
}

void AwaitAnswers(bool Awaited) {
    Modes.AnswersAwaited = Awaited;
}

void EnterAnswerMode() {
    ApplyMode(ConsoleMode::Polling);
}

void EnterGiveBackMode() {
    ApplyMode(ConsoleMode::GivingBack);
}

void ApplyConsoleMode() {
    ApplyMode(WantedMode());
}

void TakeTerminalModeAgain() {
    if (!Modes.Known || tcgetattr(Modes.Fd, &Modes.LastSet) != 0)
        return;
    Modes.Owned = true;
    ModeChanged = !SameSettings(Modes.LastSet, Modes.Found);
}

void LendTerminal() {
    ApplyMode(ConsoleMode::Found);
}

void RestoreTerminalMode() {
    Modes.KeyMode = false;
    Modes.AnswersAwaited = false;
    ApplyMode(ConsoleMode::Found);
}

void RestoreFoundModeFromHandler() {
    if (!ModeChanged || !Modes.Known || !Modes.Owned || !InForegroundOf(Modes.Fd))
        return;
    const int Saved = errno;
    termios Now{};
    if (tcgetattr(Modes.Fd, &Now) == 0 && SameSettings(Now, Modes.LastSet))
        SetModeWithoutPause(Modes.Fd, Modes.Found);
    errno = Saved;
}

} // namespace zank
