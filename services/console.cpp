// The console: a model of the output window that every call changes at once, and two
// backends. A terminal is refreshed from the model at display rate, sending only what changed;
// a redirected standard output gets the bytes themselves, in large blocks.
#include "services/console.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "services/clock.hpp"
#include "services/console_output.hpp"
#include "services/console_window.hpp"
#include "services/key_decoding.hpp"
#include "services/keyboard_mode.hpp"
#include "services/terminal_refresh.hpp"

namespace zank {

namespace {

constexpr ErrorCode IllegalFunctionCall = 5;
constexpr long long RefreshInterval = 20'000'000; // nanoseconds between two refreshes

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;
    int InputFd = 0;

    ConsoleWindow Window;
    int StreamColumn = 1;
    TerminalView Shown;
    long long LastRefresh = 0;
    OutputBlock Block;

    Text KeyBytes;
    std::array<char, 4096> InputBlock;
    std::size_t InputStart = 0;
    std::size_t InputEnd = 0;
};

ConsoleState Console;

bool DrivesTerminal() {
    return Console.Output == OutputMode::Screen;
}

// Everything the console owes goes to the terminal or the stream now.
void SendOwed() {
    if (DrivesTerminal())
        RefreshTerminal(Console.Window, Console.Shown, Console.Block);
    WriteBlock(Console.Block);
    Console.LastRefresh = MonotonicNanoseconds();
}

void KeepDisplayCurrent() {
    if (MonotonicNanoseconds() - Console.LastRefresh >= RefreshInterval)
        SendOwed();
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

bool FillKeyBytes() {
    char Bytes[256];
    for (;;) {
        const ssize_t Count = read(Console.InputFd, Bytes, sizeof Bytes);
        if (Count > 0) {
            Console.KeyBytes.append(Bytes, static_cast<std::size_t>(Count));
            return true;
        }
        if (Count < 0 && errno == EINTR)
            continue;
        return false;
    }
}

Text TakeTerminalKey() {
    if (Console.KeyBytes.empty() && !FillKeyBytes())
        return Text();
    std::size_t Length = KeystrokeLength(Console.KeyBytes);
    if (Length == 0 && FillKeyBytes()) // the rest of a key's bytes may follow its first
        Length = KeystrokeLength(Console.KeyBytes);
    if (Length == 0)
        Length = Console.KeyBytes.size();
    Text Key = DecodeKeystroke(TextView(Console.KeyBytes).substr(0, Length));
    Console.KeyBytes.erase(0, Length);
    return Key;
}

// The end of a redirected standard input ends the process as its normal end does.
[[noreturn]] void EndOfInput() {
    SendOwed();
    throw ProcessEnd{0};
}

Text TakeStreamByte() {
    while (Console.InputStart == Console.InputEnd) {
        const ssize_t Count =
            read(Console.InputFd, Console.InputBlock.data(), Console.InputBlock.size());
        if (Count < 0 && errno == EINTR) {
            if (EndingSignalHeld())
                EndBySignal(HeldEndingSignal());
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

} // namespace

void PrintText(TextView s) {
    ConsoleCall Call;
    if (s.empty())
        return;
    LeaveKeyMode();
    FitText(s.size());
    if (!WritePlainText(s))
        for (unsigned char Code : s)
            WriteCharacter(Code);
    KeepDisplayCurrent();
}

void PrintLine(TextView s) {
    ConsoleCall Call;
    PrintText(s);
    LeaveKeyMode();
    LineEnd();
    KeepDisplayCurrent();
}

void PrintNumber(int v) {
    PrintText(NumberText(v) + " ");
}

int CursorColumn() {
    return Console.Window.Column == PastEnd ? 1 : Console.Window.Column;
}

void MoveToColumn(int Column) {
    ConsoleCall Call;
    if (Column < 1 || Column > ScreenWidth)
        Raise(IllegalFunctionCall);
    Console.Window.Column = Column;
    if (Console.Output == OutputMode::Screen) {
        LeaveKeyMode();
        Console.Window.Changed = true;
        KeepDisplayCurrent();
    }
}

Text PollKey() {
    ConsoleCall Call;
    // Keyboard mode comes before the owed output, so a key pressed as soon as a prompt
    // shows is not echoed.
    if (KeyboardIsTerminal())
        EnterKeyMode(Console.InputFd);
    SendOwed();
    if (Console.Input == InputMode::Stream)
        return TakeStreamByte();
    return TakeTerminalKey();
}

void StartConsole() {
    StartConsoleOn(isatty(1) ? OutputMode::Screen : OutputMode::Stream,
                   isatty(0) ? InputMode::Keyboard : InputMode::Stream, 1, 0);
    InstallProcessHandlers([] {
        LeaveKeyMode();
        SendOwed();
    });
}

void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd) {
    LeaveKeyMode();
    Console.Output = Output;
    Console.Input = Input;
    Console.InputFd = InputFd;
    Console.Block.Fd = OutputFd;
    Console.Block.Length = 0;
    Console.StreamColumn = 1;
    Console.KeyBytes.clear();
    Console.InputStart = 0;
    Console.InputEnd = 0;
    StartWindow(Console.Window, WindowRows);
    if (DrivesTerminal())
        Console.Window.BeforeScroll = SendRowsBeforeScroll;
    StartTerminalView(Console.Shown, Console.Window);
    Console.LastRefresh = MonotonicNanoseconds();
    IgnoreBrokenPipes();
}

void FlushConsole() {
    ConsoleCall Call;
    LeaveKeyMode();
    SendOwed();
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

void WaitForKey() {
    if (!KeyboardIsTerminal()) {
        PollKey();
        return;
    }
    {
        ConsoleCall Call;
        EnterKeyMode(Console.InputFd);
        SendOwed();
    }
    // The wait itself is outside any call, so a signal ends the process at once.
    while (Console.KeyBytes.empty()) {
        pollfd Readable{Console.InputFd, POLLIN, 0};
        const int Ready = poll(&Readable, 1, -1);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready < 0 || !FillKeyBytes())
            return;
    }
    ConsoleCall Call;
    TakeTerminalKey();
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

} // namespace zank
