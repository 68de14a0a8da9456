#include "console/signals.hpp"

#include <array>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

#include "console/clock.hpp"
#include "console/terminal_modes.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

// The signals whose default action ends the process, and which can wait until the code that
// they interrupt acts on them. The real-time signals are of their kind too.
constexpr std::array RecordedEndings = {SIGHUP,  SIGINT,    SIGQUIT,  SIGTERM, SIGUSR1,
                                        SIGUSR2, SIGALRM,   SIGXCPU,  SIGIO,   SIGPWR,
                                        SIGPROF, SIGVTALRM, SIGSTKFLT};
// The signals of a fault, which cannot wait: the code that caused one cannot go on.
constexpr std::array FaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

constexpr long long EndingGraceNanoseconds = 500'000'000;
constexpr suseconds_t WatchMicroseconds = 50'000;
constexpr int WatchTicksToLimit = 20; // a second

volatile std::sig_atomic_t EndingSignal = 0;
volatile std::sig_atomic_t StopRecorded = 0;
volatile std::sig_atomic_t ContinueRecorded = 0;
volatile std::sig_atomic_t ResizeRecorded = 0;
volatile std::sig_atomic_t WatchTicks = 0;
bool Watching = false;
long long EndingSince = 0;

// The last resort: the terminal's mode as found, then the end by Signal.
[[noreturn]] void EndFromHandler(int Signal) {
    RestoreFoundModeFromHandler();
    EndByDefault(Signal);
}

extern "C" void OnEndingSignal(int Signal) {
    if (EndingSignal != 0)
        EndFromHandler(Signal); // the end that began may be stalled: this one does not wait
    EndingSignal = Signal;
    SignalsRecorded = 1;
}

extern "C" void OnFaultSignal(int Signal) {
    EndFromHandler(Signal);
}

extern "C" void OnStopSignal(int) {
    StopRecorded = 1;
    SignalsRecorded = 1;
}

extern "C" void OnContinueSignal(int) {
    ContinueRecorded = 1;
    SignalsRecorded = 1;
}

extern "C" void OnResizeSignal(int) {
    ResizeRecorded = 1;
    SignalsRecorded = 1;
}

// A tick interrupts the last write that blocks, which then looks at its deadline.
extern "C" void OnWatchTick(int) {
    WatchTicks = WatchTicks + 1;
    if (WatchTicks >= WatchTicksToLimit)
        EndFromHandler(EndingSignal);
    SignalsRecorded = 1;
}

void HandleUnlessIgnored(int Signal, void (*Handler)(int)) {
    if (!SignalIgnored(Signal))
        SetHandler(Signal, Handler);
}

} // namespace

void InstallEndingHandlers() {
    for (const int Signal : RecordedEndings)
        HandleUnlessIgnored(Signal, OnEndingSignal);
    for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal)
        HandleUnlessIgnored(Signal, OnEndingSignal);
    for (const int Signal : FaultSignals)
        HandleUnlessIgnored(Signal, OnFaultSignal);
}

void IgnoreWriteSignals() {
    SetHandler(SIGPIPE, SIG_IGN);
    SetHandler(SIGXFSZ, SIG_IGN);
}

void InstallStopHandlers() {
    HandleUnlessIgnored(SIGTSTP, OnStopSignal);
    SetHandler(SIGCONT, OnContinueSignal);
}

// A resize waits for the next console call: a write that blocks goes on meanwhile.
void InstallResizeHandler() {
    SetHandler(SIGWINCH, OnResizeSignal, Interrupted::Restart);
}

int RecordedEndingSignal() {
    return EndingSignal;
}

bool TakeRecordedStop() {
    if (!StopRecorded)
        return false;
    StopRecorded = 0;
    return true;
}

bool TakeRecordedContinue() {
    if (!ContinueRecorded)
        return false;
    ContinueRecorded = 0;
    return true;
}

bool TakeRecordedResize() {
    if (!ResizeRecorded)
        return false;
    ResizeRecorded = 0;
    return true;
}

bool StopByDefault(int Signal) {
    ContinueRecorded = 0;
    if (SignalIgnored(Signal))
        return false;
    RaiseWithDefaultAction(Signal);
    return TakeRecordedContinue();
}

void EndByDefault(int Signal) {
    RaiseWithDefaultAction(Signal);
    _exit(128 + Signal);
}

void StartEndingWatch(int Signal) {
    if (Watching)
        return;
    Watching = true;
    EndingSince = MonotonicNanoseconds();
    if (EndingSignal == 0)
        EndingSignal = Signal;
    SetHandler(SIGALRM, OnWatchTick); // the timer's own, whatever SIGALRM did before
    const itimerval Often{{0, WatchMicroseconds}, {0, WatchMicroseconds}};
    setitimer(ITIMER_REAL, &Often, nullptr);
}

bool EndingWatched() {
    return Watching;
}

int MillisecondsBeforeEnd() {
    const long long Left = EndingSince + EndingGraceNanoseconds - MonotonicNanoseconds();
    return Left > 0 ? static_cast<int>(Left / 1'000'000) + 1 : 0;
}

} // namespace zank
