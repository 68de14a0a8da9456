/*
 * Works out four settings of one terminal when it is adopted, then switches between them with
 * tcsetattr. KeyMode and QuietWanted choose the mode the console rests in; the calls for answers,
 * giving back and lending set another one without touching these flags, so that ApplyConsoleMode
 * finds the way back. A switch to any mode is skipped while the process is in the background.
 */
#include "console/terminal_modes.hpp"

#include <csignal>
#include <termios.h>
#include <unistd.h>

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
    bool QuietWanted = false;
    bool KeyMode = false;
};

TerminalModes Modes;
// Whether the terminal stands in a mode other than the one found: what a handler restores.
volatile std::sig_atomic_t ModeChanged = 0;

// A failed tcgetpgrp counts as foreground: a terminal that does not control this process does not
// stop it for a mode change.
bool ForegroundOf(int Fd) {
    const pid_t Group = tcgetpgrp(Fd);
    return Group < 0 || Group == getpgrp();
}

// The mode found is set again only where another stands.
void Apply(const termios& Mode, bool Found) {
    if (!Modes.Known || (Found && !ModeChanged) || !ForegroundOf(Modes.Fd))
        return;
    // Marked before the change and cleared after the restore, so that a fault handler that runs in
    // between still restores the found mode.
    if (!Found)
        ModeChanged = 1;
    tcsetattr(Modes.Fd, TCSANOW, &Mode);
    if (Found)
        ModeChanged = 0;
}

ConsoleMode WantedMode() {
    if (Modes.KeyMode)
        return ConsoleMode::Polling;
    return Modes.QuietWanted ? ConsoleMode::Quiet : ConsoleMode::Found;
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

} // namespace

void AdoptTerminal(int Fd, bool Quiet) {
    // Needs the old Fd and Found, so it comes before Modes is overwritten.
    RestoreTerminalMode();
    Modes = TerminalModes{};
    Modes.Fd = Fd;
    Modes.Known = Fd >= 0 && tcgetattr(Fd, &Modes.Found) == 0;
    if (!Modes.Known)
        return;
    Modes.Quiet = Modes.Found;
    Modes.Quiet.c_lflag &= ~(ECHO | ECHONL);
    // Echo stays off. Without ICANON and with VMIN and VTIME 0, a read returns at once, even with
    // no bytes.
    Modes.Polling = Modes.Quiet;
    Modes.Polling.c_lflag &= ~ICANON;
    // Enter then arrives as 13, not turned into 10.
    Modes.Polling.c_iflag &= ~ICRNL;
    Modes.Polling.c_cc[VMIN] = 0;
    Modes.Polling.c_cc[VTIME] = 0;
    Modes.GivingBack = Modes.Polling;
    Modes.GivingBack.c_lflag &= ~(ISIG | IEXTEN);
    Modes.GivingBack.c_iflag &= ~(IXON | INLCR | IGNCR);
    Modes.QuietWanted = Quiet;
    ApplyConsoleMode();
}

bool TerminalAdopted() {
    return Modes.Known;
}

bool InForeground() {
    return Modes.Known && ForegroundOf(Modes.Fd);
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

void EnterAnswerMode() {
    ApplyMode(ConsoleMode::Polling);
}

void EnterGiveBackMode() {
    ApplyMode(ConsoleMode::GivingBack);
}

void ApplyConsoleMode() {
    ApplyMode(WantedMode());
}

void LendTerminal() {
    ApplyMode(ConsoleMode::Found);
}

void RestoreTerminalMode() {
    Modes.KeyMode = false;
    Modes.QuietWanted = false;
    ApplyMode(ConsoleMode::Found);
}

void RestoreFoundModeFromHandler() {
    if (ModeChanged && Modes.Known && ForegroundOf(Modes.Fd))
        tcsetattr(Modes.Fd, TCSANOW, &Modes.Found);
}

} // namespace zank
