// The console: a model of the output window that every call changes at once, and two
// backends. A terminal is refreshed from the model at display rate, sending only what changed;
// a redirected standard output gets the bytes themselves, in large blocks.
#include "console/console.hpp"

#include <cstdlib>
#include <exception>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/clock.hpp"
#include "console/keyboard.hpp"
#include "console/output_block.hpp"
#include "console/signals.hpp"
#include "console/terminal_modes.hpp"
#include "console/terminal_refresh.hpp"
#include "console/window.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr long long RefreshInterval = 20'000'000; // nanoseconds between two refreshes
constexpr int CallsBetweenClockReads = 32;
constexpr int FewestScreenRows = 3; // a window of two rows and the last row

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;

    int ScreenRows = DefaultScreenRows;
    ConsoleWindow Window;
    int StreamColumn = 1;
    TerminalView Shown;
    long long LastRefresh = 0;
    int CallsBeforeClock = CallsBetweenClockReads;
    OutputBlock Block;
    KeyInput Keys;

    // Console calls in progress, and the acting on a signal: the state is not whole meanwhile.
    int CallDepth = 0;
    bool Acting = false;
};

ConsoleState Console;

bool DrivesTerminal() {
    return Console.Output == OutputMode::Screen;
}

bool ActOnSignals();

// A console call: what the signals recorded is acted on before it begins, and waits for the
// next call while it runs.
struct ConsoleCall {
    ConsoleCall() {
        if (SignalsRecorded)
            ActOnSignals();
        ++Console.CallDepth;
    }
    ~ConsoleCall() { --Console.CallDepth; }
    ConsoleCall(const ConsoleCall&) = delete;
    ConsoleCall& operator=(const ConsoleCall&) = delete;
};

// ---- The terminal ----

int TerminalRows(int Fd) {
    winsize Size{};
    if (ioctl(Fd, TIOCGWINSZ, &Size) != 0 || Size.ws_row == 0)
        return DefaultScreenRows;
    return Size.ws_row < FewestScreenRows ? FewestScreenRows : Size.ws_row;
}

bool SameTerminal(int OutputFd, int InputFd) {
    struct stat Output {};
    struct stat Input {};
    return isatty(OutputFd) && isatty(InputFd) && fstat(OutputFd, &Output) == 0 &&
           fstat(InputFd, &Input) == 0 && Output.st_rdev == Input.st_rdev;
}

// Where the terminal's cursor stands, asked of it when the keyboard is the same terminal;
// otherwise, or without an answer, on the screen's last row.
void FindTerminalCursor(int& Row, int& Column) {
    Row = Console.ScreenRows;
    Column = 1;
    if (Console.Input == InputMode::Keyboard && SameTerminal(Console.Block.Fd, Console.Keys.Fd) &&
        AskCursorPosition(Console.Block.Fd, Console.Keys, Row, Column))
        Row = Row < Console.ScreenRows ? Row : Console.ScreenRows;
}

// Everything the console owes goes to the terminal or the stream now.
void SendOwed() {
    if (DrivesTerminal())
        RefreshTerminal(Console.Window, Console.Shown, Console.Block);
    WriteBlock(Console.Block);
    Console.LastRefresh = MonotonicNanoseconds();
}

// After a stop the shell has written to the terminal: the window goes on from where the
// cursor stands now, the row that it was writing drawn again there.
void TakeTerminalAgain() {
    int Row = 0;
    int Column = 0;
    FindTerminalCursor(Row, Column);
    MoveWindowTo(Console.Window, Row);
    const bool RegionUsed = Console.Shown.RegionUsed;
    StartTerminalView(Console.Shown, Console.Window, Row, Column);
    Console.Shown.RegionUsed = RegionUsed;
    SendOwed();
}

// The way out: what is owed, the scroll region reset, the keys typed ahead and not taken
// back in the terminal's queue (while it does not echo them), and the terminal's mode as found.
void SendEverything() {
    SendOwed();
    if (DrivesTerminal()) {
        ResetScrollRegion(Console.Window, Console.Shown, Console.Block);
        WriteBlock(Console.Block);
    }
    GiveBackKeys(Console.Keys);
    RestoreTerminalMode();
}

void SendRowsBeforeScroll() {
    SendBeforeScroll(Console.Window, Console.Shown, Console.Block);
}

// ---- Signals ----

// An ending signal: what is owed is sent, the cursor left at the start of a fresh row for the
// shell's word, within the time that the end allows; then the process ends by the signal.
[[noreturn]] void EndBySignal(int Signal) {
    Console.Acting = true;
    StartEndingWatch(Signal);
    if (DrivesTerminal())
        StartFreshRow(Console.Window);
    SendEverything();
    EndByDefault(Signal);
}

// Ctrl-Z: the terminal as found while the shell has it, then the stop; when the process goes
// on, the console's mode again, and the screen taken as it then stands.
void StopForTheShell() {
    SendOwed();
    LendTerminal();
    const bool WentOn = StopByDefault();
    ApplyConsoleMode();
    if (WentOn && DrivesTerminal())
        TakeTerminalAgain();
}

// A process stopped by other means, and going on.
void GoOnAfterStop() {
    ApplyConsoleMode();
    if (DrivesTerminal())
        TakeTerminalAgain();
}

// What the handlers recorded, acted on where the console's state is whole; inside a console
// call only an ending signal starts its watch, so that the call's writes have a deadline. True
// when the interrupted call may be made again.
bool ActOnSignals() {
    if (Console.CallDepth > 0 || Console.Acting) {
        if (const int Signal = RecordedEndingSignal())
            StartEndingWatch(Signal);
        return !EndingWatched() || MillisecondsBeforeEnd() > 0;
    }
    SignalsRecorded = 0;
    if (const int Signal = RecordedEndingSignal())
        EndBySignal(Signal);
    Console.Acting = true;
    if (TakeRecordedStop())
        StopForTheShell();
    if (TakeRecordedContinue())
        GoOnAfterStop();
    Console.Acting = false;
    return true;
}

// ---- The process's way out ----

void OnExit() {
    SendEverything();
}

[[noreturn]] void OnTerminate() {
    SendEverything();
    std::abort();
}

void InstallProcessHandlers() {
    SetSignalAction(ActOnSignals);
    InstallEndingHandlers();
    static bool Registered = false;
    if (!Registered) {
        std::atexit(OnExit);
        std::set_terminate(OnTerminate);
        Registered = true;
    }
}

// ---- Writing ----

// Out of line: the count that leads here is part of every common call.
[[gnu::noinline]] void RefreshWhenDue() {
    ConsoleCall Call;
    Console.CallsBeforeClock = CallsBetweenClockReads;
    if (MonotonicNanoseconds() - Console.LastRefresh >= RefreshInterval)
        SendOwed();
}

// The display is brought up to date at display rate. The calls that rewrite a progress field
// come far more often than that, so the clock is read at every few calls only.
void KeepDisplayCurrent() {
    if (--Console.CallsBeforeClock <= 0)
        RefreshWhenDue();
}

// The one write path: the fit rule, then the characters, in the window or the stream.
void WriteText(TextView s) {
    if (Console.Output == OutputMode::Stream)
        PrintStreamText(Console.Block, Console.StreamColumn, s);
    else
        PrintWindowText(Console.Window, s);
}

bool PlaceTextAtOnce(TextView s) {
    if (Console.Output == OutputMode::Stream)
        return PlaceStreamTextAtOnce(Console.Block, Console.StreamColumn, s);
    return PlaceWindowTextAtOnce(Console.Window, s);
}

// The general path, out of line, so that the common one stays small.
[[gnu::noinline]] void PrintCarefully(TextView s) {
    ConsoleCall Call;
    LeaveKeyMode();
    WriteText(s);
    KeepDisplayCurrent();
}

bool InRow(int Column) {
    return Column >= 1 && Column <= ScreenWidth;
}

void PlaceCursorColumn(int Column) {
    Console.Window.Column = Column;
    if (DrivesTerminal()) {
        Console.Window.Changed = true;
        KeepDisplayCurrent();
    }
}

[[gnu::noinline]] void MoveCarefully(int Column) {
    ConsoleCall Call;
    if (!InRow(Column))
        Raise(Fault::IllegalFunctionCall);
    if (DrivesTerminal())
        LeaveKeyMode();
    PlaceCursorColumn(Column);
}

void LineEnd() {
    if (Console.Output == OutputMode::Stream)
        WriteStreamCharacter(Console.Block, Console.StreamColumn, 13);
    else
        WindowLineEnd(Console.Window);
}

// ---- Reading ----

// The end of a redirected standard input ends the process as its normal end does.
[[noreturn]] void EndOfInput() {
    {
        ConsoleCall Call;
        SendOwed();
    }
    throw ProcessEnd{0};
}

} // namespace

// A plain text that fits, when nothing is owed first (a recorded signal, the keyboard mode to
// leave), goes into the window or the block at once: that is every progress field, hundreds of
// thousands a run.
void PrintText(TextView s) {
    if (s.empty())
        return;
    if (SignalsRecorded || InKeyMode() || !PlaceTextAtOnce(s)) {
        PrintCarefully(s);
        return;
    }
    KeepDisplayCurrent();
}

void PrintLine(TextView s) {
    ConsoleCall Call;
    PrintText(s);
    LeaveKeyMode();
    LineEnd();
    KeepDisplayCurrent();
}

// The sign, the digits and a blank, built in place from the last byte back.
void PrintNumber(int v) {
    char Bytes[16];
    char* const End = Bytes + sizeof Bytes;
    char* First = End;
    *--First = ' ';
    long Magnitude = v < 0 ? -static_cast<long>(v) : v;
    do {
        *--First = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude > 0);
    *--First = v < 0 ? '-' : ' ';
    PrintText(TextView(First, static_cast<std::size_t>(End - First)));
}

int CursorColumn() {
    return Console.Window.Column == PastEnd ? 1 : Console.Window.Column;
}

void MoveToColumn(int Column) {
    if (SignalsRecorded || !InRow(Column) || (DrivesTerminal() && InKeyMode())) {
        MoveCarefully(Column);
        return;
    }
    PlaceCursorColumn(Column);
}

// The read itself is outside the call, so a signal that comes while it waits is acted on at
// once.
Text PollKey() {
    {
        ConsoleCall Call;
        // Keyboard mode comes before the owed output, so a key pressed as soon as a prompt
        // shows is not echoed.
        if (Console.Input == InputMode::Keyboard)
            EnterKeyMode();
        SendOwed();
    }
    if (Console.Input == InputMode::Keyboard)
        return TakeTerminalKey(Console.Keys);
    char Byte;
    if (!TakeStreamByte(Console.Keys, Byte))
        EndOfInput(); // a read that signals keep interrupting counts as the end of the input
    return Text(1, Byte);
}

void StartConsole() {
    InstallProcessHandlers();
    StartConsoleOn(isatty(1) ? OutputMode::Screen : OutputMode::Stream,
                   isatty(0) ? InputMode::Keyboard : InputMode::Stream, 1, 0);
    if (TerminalAdopted() || DrivesTerminal())
        InstallStopHandlers();
}

void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd) {
    ConsoleCall Call;
    Console.Output = Output;
    Console.Input = Input;
    Console.Block.Fd = OutputFd;
    Console.Block.Length = 0;
    Console.StreamColumn = 1;
    StartKeyInput(Console.Keys, InputFd);
    const bool Screen = Output == OutputMode::Screen;
    const bool Keyboard = Input == InputMode::Keyboard;
    AdoptTerminal(Keyboard ? InputFd : -1, Screen && Keyboard);
    Console.ScreenRows = Screen ? TerminalRows(OutputFd) : DefaultScreenRows;
    int Row = Console.ScreenRows;
    int Column = 1;
    if (Screen)
        FindTerminalCursor(Row, Column);
    StartWindow(Console.Window, Console.ScreenRows, Row, Column);
    if (Screen)
        Console.Window.BeforeScroll = SendRowsBeforeScroll;
    StartTerminalView(Console.Shown, Console.Window, Row, Column);
    Console.LastRefresh = MonotonicNanoseconds();
    Console.CallsBeforeClock = CallsBetweenClockReads;
    SetHandler(SIGPIPE, SIG_IGN); // a write to a closed pipe is refused instead
}

void FlushConsole() {
    ConsoleCall Call;
    SendEverything();
}

OutputMode ConsoleOutputMode() {
    return Console.Output;
}

InputMode ConsoleInputMode() {
    return Console.Input;
}

void PauseBriefly(int Milliseconds) {
    {
        ConsoleCall Call;
        SendOwed();
    }
    SleepMilliseconds(Milliseconds);
}

// The wait itself is outside any call, so a signal ends or stops the process at once; after a
// stop the screen is brought up to date where the terminal then stands.
void WaitForKey() {
    if (Console.Input == InputMode::Stream) {
        PollKey();
        return;
    }
    {
        ConsoleCall Call;
        EnterKeyMode();
        SendOwed();
    }
    if (AwaitKey(Console.Keys))
        TakeTerminalKey(Console.Keys); // one key; none when the terminal has hung up
}

} // namespace zank
