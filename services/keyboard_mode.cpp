#include "services/keyboard_mode.hpp"

#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <termios.h>

namespace zank {

namespace {

volatile std::sig_atomic_t InsideCall = 0;
volatile std::sig_atomic_t HeldSignal = 0;
volatile std::sig_atomic_t KeyModeOn = 0;
volatile std::sig_atomic_t Ending = 0;
int CallDepth = 0;
int KeyFd = -1;
termios CookedMode{};
void (*SendWhatIsOwed)() = nullptr;
constexpr std::array EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void SendOwedNow() {
    if (SendWhatIsOwed)
        SendWhatIsOwed();
}

extern "C" void OnEndingSignal(int Signal) {
    if (InsideCall) {
        HeldSignal = Signal;
        return;
    }
    EndBySignal(Signal);
}

void OnExit() {
    LeaveKeyMode();
    SendOwedNow();
}

[[noreturn]] void OnTerminate() {
    OnExit();
    std::abort();
}

} // namespace

void EnterKeyMode(int Fd) {
    if (KeyModeOn)
        return;
    termios Found{};
    if (tcgetattr(Fd, &Found) != 0)
        return;
    KeyFd = Fd;
    CookedMode = Found;
    termios Raw = Found;
    Raw.c_lflag &= ~(ICANON | ECHO);
    Raw.c_iflag &= ~ICRNL;
    Raw.c_cc[VMIN] = 0;
    Raw.c_cc[VTIME] = 0;
    KeyModeOn = 1;
    tcsetattr(Fd, TCSANOW, &Raw);
}

void LeaveKeyMode() {
    if (!KeyModeOn)
        return;
    tcsetattr(KeyFd, TCSANOW, &CookedMode);
    KeyModeOn = 0;
}

void IgnoreBrokenPipes() {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &Ignore, nullptr);
}

void InstallProcessHandlers(void (*WayOut)()) {
    SendWhatIsOwed = WayOut;
    struct sigaction OnEnding {};
    OnEnding.sa_handler = OnEndingSignal;
    OnEnding.sa_flags = SA_NODEFER; // a second signal ends a process stalled on its last write
    sigemptyset(&OnEnding.sa_mask);
    for (int Signal : EndingSignals)
        sigaction(Signal, &OnEnding, nullptr);
    static bool Registered = false;
    if (!Registered) {
        std::atexit(OnExit);
        std::set_terminate(OnTerminate);
        Registered = true;
    }
}

ConsoleCall::ConsoleCall() {
    if (CallDepth++ == 0)
        InsideCall = 1;
}

ConsoleCall::~ConsoleCall() {
    if (--CallDepth > 0)
        return;
    InsideCall = 0;
    if (HeldSignal)
        EndBySignal(HeldSignal);
}

int HeldEndingSignal() {
    return HeldSignal;
}

bool EndingSignalHeld() {
    return HeldSignal != 0;
}

bool ProcessEnding() {
    return Ending != 0;
}

void EndBySignal(int Signal) {
    if (!Ending) {
        Ending = 1;
        LeaveKeyMode();
        SendOwedNow();
    }
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

} // namespace zank
