#include "services/keyboard_mode.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include "services/clock.hpp"
#include "services/console_output.hpp"
#include "services/key_decoding.hpp"

namespace zank {

namespace {

constexpr int PositionWaitMilliseconds = 100;
// After an ending signal the writes of what is owed go on for a moment, for a reader that
// is only slow; a write that blocks is interrupted this often, so that it can give up; and
// at the limit the process ends, whatever it is doing.
constexpr long long EndingGraceNanoseconds = 500'000'000;
constexpr long long EndingLimitNanoseconds = 1'000'000'000;
constexpr suseconds_t WatchMicroseconds = 50'000;

// The modes, worked out once at start, so that a signal handler only has to set one.
struct TerminalModes {
    int Fd = -1;
    bool Known = false;
    termios Found{};
    termios Quiet{};
    termios Polling{};
};

TerminalModes Modes;
volatile std::sig_atomic_t QuietOn = 0;
volatile std::sig_atomic_t HeldSignal = 0;
volatile std::sig_atomic_t HeldStop = 0;
volatile std::sig_atomic_t HeldContinue = 0;
volatile std::sig_atomic_t Ending = 0;
volatile std::sig_atomic_t EndingSignal = 0; // the first ending signal, taken or held
std::atomic<long long> EndingSince{0};
static_assert(std::atomic<long long>::is_always_lock_free, "a handler stores the time");
void (*SendWhatIsOwed)() = nullptr;
constexpr std::array EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Handler takes Signal, no other signal blocked while it runs.
void SetHandler(int Signal, void (*Handler)(int), int Flags) {
    struct sigaction Action {};
    Action.sa_handler = Handler;
    Action.sa_flags = Flags;
    sigemptyset(&Action.sa_mask);
    sigaction(Signal, &Action, nullptr);
}

// A process in the background that sets its terminal's mode is stopped for it; the mode then
// waits until the process is in the foreground again.
bool InForeground() {
    const pid_t Group = tcgetpgrp(Modes.Fd);
    return Group < 0 || Group == getpgrp();
}

void ApplyMode(const termios& Mode) {
    if (Modes.Known && InForeground())
        tcsetattr(Modes.Fd, TCSANOW, &Mode);
}

void ApplyConsoleMode() {
    if (KeyModeOn)
        ApplyMode(Modes.Polling);
    else if (QuietOn)
        ApplyMode(Modes.Quiet);
}

void SendOwedNow() {
    if (SendWhatIsOwed)
        SendWhatIsOwed();
}

// Signal acts now as it does by default, unblocked even inside its own handler.
void ActByDefault(int Signal) {
    std::signal(Signal, SIG_DFL);
    sigset_t Unblocked;
    sigemptyset(&Unblocked);
    sigaddset(&Unblocked, Signal);
    sigprocmask(SIG_UNBLOCK, &Unblocked, nullptr);
    std::raise(Signal);
}

// The end by Signal itself, the terminal first back in the mode found at start.
[[noreturn]] void EndNow(int Signal) {
    RestoreTerminalMode();
    ActByDefault(Signal);
    std::_Exit(128 + Signal);
}

// A handler that returns leaves errno as the interrupted code had it.
extern "C" void OnEndingWatch(int) {
    const int SavedErrno = errno;
    if (MonotonicNanoseconds() - EndingSince >= EndingLimitNanoseconds)
        EndNow(EndingSignal);
    errno = SavedErrno;
}

// From the first ending signal on, a timer interrupts whatever call blocks, so that the
// writes see the deadline, and it ends the process at the limit.
void WatchTheEnd(int Signal) {
    if (EndingSignal)
        return;
    EndingSince = MonotonicNanoseconds();
    EndingSignal = Signal;
    SetHandler(SIGALRM, OnEndingWatch, 0); // no restart: the interrupted call looks at the time
    const itimerval Often{{0, WatchMicroseconds}, {0, WatchMicroseconds}};
    setitimer(ITIMER_REAL, &Often, nullptr);
}

extern "C" void OnStopSignal(int);

void InstallStopHandler() {
    SetHandler(SIGTSTP, OnStopSignal, SA_RESTART);
}

// The terminal as found, then the stop itself; the process goes on from here.
void StopNow() {
    const int SavedErrno = errno;
    HeldStop = 0;
    if (KeyModeOn || QuietOn)
        ApplyMode(Modes.Found);
    ActByDefault(SIGTSTP);
    InstallStopHandler();
    errno = SavedErrno;
}

void GoOnNow() {
    const int SavedErrno = errno;
    HeldContinue = 0;
    GoneOnAfterStop = 1;
    ApplyConsoleMode();
    errno = SavedErrno;
}

extern "C" void OnStopSignal(int) {
    if (InsideConsoleCall) {
        HeldStop = 1;
        SignalHeld = 1;
        return;
    }
    StopNow();
}

extern "C" void OnContinueSignal(int) {
    if (InsideConsoleCall) {
        HeldContinue = 1;
        SignalHeld = 1;
        return;
    }
    GoOnNow();
}

extern "C" void OnEndingSignal(int Signal) {
    if (InsideConsoleCall) {
        const int SavedErrno = errno;
        HeldSignal = Signal;
        SignalHeld = 1;
        WatchTheEnd(Signal);
        errno = SavedErrno;
        return;
    }
    EndBySignal(Signal);
}

void OnExit() {
    RestoreTerminalMode();
    SendOwedNow();
}

[[noreturn]] void OnTerminate() {
    OnExit();
    std::abort();
}

// One byte from the terminal before Deadline; an interrupted wait goes on for the time left.
bool ReadByteBefore(long long Deadline, char& Byte) {
    pollfd Readable{Modes.Fd, POLLIN, 0};
    for (;;) {
        const long long Left = (Deadline - MonotonicNanoseconds()) / 1'000'000;
        if (Left <= 0 || ProcessEnding())
            return false;
        const int Ready = poll(&Readable, 1, static_cast<int>(Left));
        if (Ready > 0)
            return read(Modes.Fd, &Byte, 1) == 1;
        if (Ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

void AdoptTerminal(int Fd, bool Quiet) {
    RestoreTerminalMode();
    Modes = TerminalModes{};
    Modes.Fd = Fd;
    Modes.Known = Fd >= 0 && tcgetattr(Fd, &Modes.Found) == 0;
    if (!Modes.Known)
        return;
    Modes.Quiet = Modes.Found;
    Modes.Quiet.c_lflag &= ~(ECHO | ECHONL);
    Modes.Polling = Modes.Quiet;
    Modes.Polling.c_lflag &= ~ICANON;
    Modes.Polling.c_iflag &= ~ICRNL;
    Modes.Polling.c_cc[VMIN] = 0;
    Modes.Polling.c_cc[VTIME] = 0;
    QuietOn = Quiet;
    ApplyConsoleMode();
}

void EnterKeyMode() {
    if (KeyModeOn)
        return;
    KeyModeOn = 1;
    ApplyMode(Modes.Polling);
}

void ReturnFromKeyMode() {
    KeyModeOn = 0;
    ApplyMode(QuietOn ? Modes.Quiet : Modes.Found);
}

void RestoreTerminalMode() {
    if (!KeyModeOn && !QuietOn)
        return;
    KeyModeOn = 0;
    QuietOn = 0;
    ApplyMode(Modes.Found);
}

bool AskCursorPosition(int OutputFd, int& Row, int& Column, Text& TypedAhead) {
    if (!Modes.Known || !InForeground())
        return false;
    ApplyMode(Modes.Polling);
    WriteAll(OutputFd, "\x1b[6n", 4);
    const long long Deadline = MonotonicNanoseconds() + PositionWaitMilliseconds * 1'000'000LL;
    Text Bytes;
    std::size_t Report = 0;
    bool Answered = false;
    for (;;) {
        char Byte;
        if (!ReadByteBefore(Deadline, Byte))
            break;
        Bytes += Byte;
        if (EndsWithPositionReport(Bytes, Row, Column, Report)) {
            Answered = true;
            break;
        }
    }
    TypedAhead.append(Bytes, 0, Answered ? Report : Bytes.size());
    ApplyConsoleMode();
    if (!KeyModeOn && !QuietOn)
        ApplyMode(Modes.Found);
    return Answered;
}

bool GiveBackKeys(TextView Bytes) {
    if (!Modes.Known || !InForeground())
        return false;
    for (const char Byte : Bytes)
        if (ioctl(Modes.Fd, TIOCSTI, &Byte) != 0)
            return false;
    return true;
}

void IgnoreBrokenPipes() {
    SetHandler(SIGPIPE, SIG_IGN, 0);
}

void InstallProcessHandlers(void (*WayOut)()) {
    SendWhatIsOwed = WayOut;
    for (int Signal : EndingSignals) // no defer: a second signal ends a stalled last write
        SetHandler(Signal, OnEndingSignal, SA_NODEFER);
    static bool Registered = false;
    if (!Registered) {
        std::atexit(OnExit);
        std::set_terminate(OnTerminate);
        Registered = true;
    }
}

void InstallJobControl(bool Screen) {
    if (!Modes.Known && !Screen)
        return;
    InstallStopHandler();
    SetHandler(SIGCONT, OnContinueSignal, SA_RESTART);
}

void TakeHeldSignals() {
    SignalHeld = 0;
    if (HeldSignal)
        EndBySignal(HeldSignal);
    if (HeldStop)
        StopNow();
    if (HeldContinue)
        GoOnNow();
}

int HeldEndingSignal() {
    return HeldSignal;
}

bool ProcessEnding() {
    return EndingSignal != 0;
}

int MillisecondsBeforeEnd() {
    const long long Left = EndingSince + EndingGraceNanoseconds - MonotonicNanoseconds();
    return Left > 0 ? static_cast<int>(Left / 1'000'000) + 1 : 0;
}

void EndBySignal(int Signal) {
    if (!Ending) {
        Ending = 1;
        WatchTheEnd(Signal);
        RestoreTerminalMode();
        SendOwedNow();
    }
    EndNow(Signal);
}

} // namespace zank
