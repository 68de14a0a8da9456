// The console: a model of the output window that every call changes at once, and two
// backends. A terminal is refreshed from the model at display rate, sending only what changed;
// a redirected standard output gets the bytes themselves, in large blocks.
#include "services/console.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "services/clock.hpp"
#include "services/console_output.hpp"
#include "services/console_window.hpp"
#include "services/key_decoding.hpp"
#include "services/keyboard_mode.hpp"
#include "services/terminal_refresh.hpp"

namespace zank {

namespace {

constexpr long long RefreshInterval = 20'000'000; // nanoseconds between two refreshes
constexpr int CallsBetweenClockReads = 32;
constexpr int KeyByteWaitMilliseconds = 30; // for the rest of a key's bytes
constexpr int FewestScreenRows = 3;         // a window of two rows and the last row

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;
    int InputFd = 0;

    int ScreenRows = DefaultScreenRows;
    ConsoleWindow Window;
    int StreamColumn = 1;
    TerminalView Shown;
    long long LastRefresh = 0;
    int CallsBeforeClock = CallsBetweenClockReads;
    OutputBlock Block;

    Text KeyBytes; // typed ahead, read with the cursor position
    std::array<char, 4096> InputBlock;
    std::size_t InputStart = 0;
    std::size_t InputEnd = 0;
};

ConsoleState Console;

bool DrivesTerminal() {
    return Console.Output == OutputMode::Screen;
}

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
    const int OutputFd = Console.Block.Fd;
    if (Console.Input == InputMode::Keyboard && SameTerminal(OutputFd, Console.InputFd) &&
        AskCursorPosition(OutputFd, Row, Column, Console.KeyBytes))
        Row = Row < Console.ScreenRows ? Row : Console.ScreenRows;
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
}

// A console call: a signal that ends or stops the process waits for its end; after a stop,
// the terminal is taken again before anything else.
struct CallOnTerminal {
    ConsoleCall Held;
    CallOnTerminal() {
        if (DrivesTerminal() && TakeContinued())
            TakeTerminalAgain();
    }
};

// Everything the console owes goes to the terminal or the stream now.
void SendOwed() {
    if (DrivesTerminal())
        RefreshTerminal(Console.Window, Console.Shown, Console.Block);
    WriteBlock(Console.Block);
    Console.LastRefresh = MonotonicNanoseconds();
}

// Out of line: the count that leads here is part of every common call.
[[gnu::noinline]] void RefreshWhenDue() {
    CallOnTerminal Call;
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

// The way out: what is owed, the scroll region reset, the keys typed ahead and not taken
// back in the terminal's queue (while it does not echo them), and the terminal's mode as found.
void SendEverything() {
    SendOwed();
    if (DrivesTerminal()) {
        ResetScrollRegion(Console.Window, Console.Shown, Console.Block);
        WriteBlock(Console.Block);
    }
    if (!Console.KeyBytes.empty()) {
        GiveBackKeys(Console.KeyBytes);
        Console.KeyBytes.clear();
    }
    RestoreTerminalMode();
}

void SendRowsBeforeScroll() {
    SendBeforeScroll(Console.Window, Console.Shown, Console.Block);
}

void WriteCharacter(unsigned char Code) {
    if (Console.Output == OutputMode::Stream)
        WriteStreamCharacter(Console.Block, Console.StreamColumn, Code);
    else
        WriteWindowCharacter(Console.Window, Code);
}

bool WritePlainText(TextView s) {
    if (Console.Output == OutputMode::Stream)
        return WritePlainStreamText(Console.Block, Console.StreamColumn, s);
    return WritePlainWindowText(Console.Window, s);
}

void LineEnd() {
    WriteCharacter(13);
}

// A text that does not fit into the rest of the row starts on the next one.
void FitText(std::size_t Length) {
    const int Column =
        Console.Output == OutputMode::Stream ? Console.StreamColumn : Console.Window.Column;
    const long long Left = ScreenWidth - Column + 1;
    if (Column != 1 && static_cast<long long>(Length) > Left)
        LineEnd();
}

// ---- Keys ----

// The next byte of a keystroke: one typed ahead, or one from the terminal, waiting for it
// up to Milliseconds. Only that byte leaves the terminal's queue.
bool NextKeyByte(int Milliseconds, char& Byte) {
    if (!Console.KeyBytes.empty()) {
        Byte = Console.KeyBytes.front();
        Console.KeyBytes.erase(0, 1);
        return true;
    }
    if (Milliseconds > 0) {
        pollfd Readable{Console.InputFd, POLLIN, 0};
        if (poll(&Readable, 1, Milliseconds) <= 0)
            return false;
    }
    ssize_t Count = read(Console.InputFd, &Byte, 1);
    for (int Tries = 1; Count < 0 && errno == EINTR && Tries < InterruptedTries; ++Tries)
        Count = read(Console.InputFd, &Byte, 1);
    return Count == 1;
}

// One keystroke's bytes, and no more: every key typed after it stays queued.
Text TakeTerminalKey() {
    char Byte;
    if (!NextKeyByte(0, Byte))
        return Text();
    Text Bytes(1, Byte);
    while (KeystrokeLength(Bytes) == 0 && Bytes.size() < 16 &&
           NextKeyByte(KeyByteWaitMilliseconds, Byte))
        Bytes += Byte;
    return DecodeKeystroke(Bytes);
}

// 1: a key's bytes wait; 0: a signal came first; -1: the input is gone.
int AwaitKey() {
    if (!Console.KeyBytes.empty())
        return 1;
    pollfd Readable{Console.InputFd, POLLIN, 0};
    const int Ready = poll(&Readable, 1, -1);
    if (Ready > 0)
        return 1;
    return Ready < 0 && errno == EINTR ? 0 : -1;
}

// The end of a redirected standard input ends the process as its normal end does.
[[noreturn]] void EndOfInput() {
    SendOwed();
    throw ProcessEnd{0};
}

// A read that signals keep interrupting counts as the end of the input.
Text TakeStreamByte() {
    int Interrupted = 0;
    while (Console.InputStart == Console.InputEnd) {
        const ssize_t Count =
            read(Console.InputFd, Console.InputBlock.data(), Console.InputBlock.size());
        if (Count < 0 && errno == EINTR) {
            if (const int Signal = HeldEndingSignal())
                EndBySignal(Signal);
            if (++Interrupted < InterruptedTries)
                continue;
        }
        if (Count <= 0)
            EndOfInput();
        Console.InputStart = 0;
        Console.InputEnd = static_cast<std::size_t>(Count);
    }
    return Text(1, Console.InputBlock[Console.InputStart++]);
}

bool KeyboardIsTerminal() {
    return Console.Input == InputMode::Keyboard;
}

// ---- Fields rewritten in place ----

// A text of plain bytes that fits into the rest of the row goes straight into the window or
// the stream block when the call owes nothing first: no keyboard mode to leave, no terminal
// to take back after a stop. That is every progress field, hundreds of thousands a run. It is
// not marked as a console call: a stop or a going on that interrupts it touches neither the
// window nor the block, and an ending signal sends what they hold and never comes back.
bool WriteFieldAtOnce(TextView s) {
    if (KeyModeOn || s.empty())
        return false;
    if (Console.Output == OutputMode::Stream)
        return Console.StreamColumn + s.size() <= PastEnd &&
               WritePlainStreamText(Console.Block, Console.StreamColumn, s);
    return !GoneOnAfterStop && WritePlainWindowText(Console.Window, s);
}

void PlaceColumn(int Column) {
    Console.Window.Column = Column;
    if (Console.Output == OutputMode::Screen) {
        Console.Window.Changed = true;
        KeepDisplayCurrent();
    }
}

bool MoveAtOnce(int Column) {
    if (Column < 1 || Column > ScreenWidth)
        return false;
    if (Console.Output == OutputMode::Screen && (KeyModeOn || GoneOnAfterStop))
        return false;
    PlaceColumn(Column);
    return true;
}

// The general paths, out of line, so that the common one stays small.
[[gnu::noinline]] void PrintAnyText(TextView s) {
    CallOnTerminal Call;
    if (s.empty())
        return;
    LeaveKeyMode();
    FitText(s.size());
    if (!WritePlainText(s))
        for (unsigned char Code : s)
            WriteCharacter(Code);
    KeepDisplayCurrent();
}

[[gnu::noinline]] void MoveToAnyColumn(int Column) {
    CallOnTerminal Call;
    if (Column < 1 || Column > ScreenWidth)
        Raise(Fault::IllegalFunctionCall);
    if (Console.Output == OutputMode::Screen)
        LeaveKeyMode();
    PlaceColumn(Column);
}

} // namespace

void PrintText(TextView s) {
    if (WriteFieldAtOnce(s))
        KeepDisplayCurrent();
    else
        PrintAnyText(s);
}

void PrintLine(TextView s) {
    CallOnTerminal Call;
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
    if (!MoveAtOnce(Column))
        MoveToAnyColumn(Column);
}

Text PollKey() {
    CallOnTerminal Call;
    // Keyboard mode comes before the owed output, so a key pressed as soon as a prompt
    // shows is not echoed.
    if (KeyboardIsTerminal())
        EnterKeyMode();
    SendOwed();
    if (Console.Input == InputMode::Stream)
        return TakeStreamByte();
    return TakeTerminalKey();
}

void StartConsole() {
    InstallProcessHandlers(SendEverything);
    StartConsoleOn(isatty(1) ? OutputMode::Screen : OutputMode::Stream,
                   isatty(0) ? InputMode::Keyboard : InputMode::Stream, 1, 0);
    InstallJobControl(ConsoleOutputMode() == OutputMode::Screen);
}

void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd) {
    ConsoleCall Call;
    Console.Output = Output;
    Console.Input = Input;
    Console.InputFd = InputFd;
    Console.Block.Fd = OutputFd;
    Console.Block.Length = 0;
    Console.StreamColumn = 1;
    Console.KeyBytes.clear();
    Console.InputStart = 0;
    Console.InputEnd = 0;
    const bool Screen = Output == OutputMode::Screen;
    const bool Keyboard = Input == InputMode::Keyboard;
    AdoptTerminal(Keyboard ? InputFd : -1, Screen && Keyboard);
    Console.ScreenRows = Screen ? TerminalRows(OutputFd) : DefaultScreenRows;
    int Row = Console.ScreenRows;
    int Column = 1;
    if (Screen)
        FindTerminalCursor(Row, Column);
    TakeContinued();
    StartWindow(Console.Window, Console.ScreenRows, Row, Column);
    if (Screen)
        Console.Window.BeforeScroll = SendRowsBeforeScroll;
    StartTerminalView(Console.Shown, Console.Window, Row, Column);
    Console.LastRefresh = MonotonicNanoseconds();
    Console.CallsBeforeClock = CallsBetweenClockReads;
    IgnoreBrokenPipes();
}

void FlushConsole() {
    CallOnTerminal Call;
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
        CallOnTerminal Call;
        SendOwed();
    }
    SleepMilliseconds(Milliseconds);
}

void WaitForKey() {
    if (!KeyboardIsTerminal()) {
        PollKey();
        return;
    }
    {
        CallOnTerminal Call;
        EnterKeyMode();
        SendOwed();
    }
    // The wait itself is outside any call, so a signal ends or stops the process at once;
    // after a stop the screen is brought up to date where the terminal then stands.
    for (;;) {
        const int Waiting = AwaitKey();
        CallOnTerminal Call;
        if (Waiting < 0)
            return;
        if (Waiting > 0) {
            TakeTerminalKey(); // one key; none when the terminal has hung up
            return;
        }
        SendOwed();
    }
}

Text ScreenRowText(int Row) {
    Text Codes(ScreenWidth, ' ');
    if (Row < 1 || Row > Console.Window.LastRow)
        return Codes;
    for (int Column = 0; Column < ScreenWidth; ++Column) {
        const Cell Code = Console.Window.Rows[Row - 1][Column];
        if (Code != ForeignCell)
            Codes[Column] = static_cast<char>(Code);
    }
    return Codes;
}

int CursorRow() {
    return Console.Window.Row;
}

int ScreenRows() {
    return Console.ScreenRows;
}

} // namespace zank
