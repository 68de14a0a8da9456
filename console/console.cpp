// The console: a model of the output window that every call changes at once, and its backends.
// A terminal is refreshed from the model at display rate, sending only what changed; a
// redirected standard output gets the bytes themselves, in large blocks.
#include "console/console.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/clock.hpp"
#include "console/keyboard.hpp"
#include "console/output_block.hpp"
#include "console/plain_refresh.hpp"
#include "console/signals.hpp"
#include "console/stream_output.hpp"
#include "console/terminal_modes.hpp"
#include "console/terminal_refresh.hpp"
#include "console/window.hpp"
#include "console/window_placement.hpp"
#include "services/system_calls.hpp"

namespace zank {

namespace {

constexpr long long RefreshInterval = 20'000'000; // nanoseconds between two refreshes
constexpr int CallsBetweenClockReads = 32;
constexpr int FewestScreenRows = 3; // a window of two rows and the last row

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;
    bool NamedPlain = false; // a terminal that says it knows no cursor sequences
    bool Plain = false;      // the plain refresh: such a terminal, or one too small for a row
    bool Silent = false;     // the terminal did not answer where its cursor stood
    bool Foreground = false; // the keyboard's terminal is this process's, as last seen

    ScreenSize Size;
    WindowShape Shape;
    int NarrowestWindow = ScreenWidth;
    ConsoleWindow Window;
    int StreamColumn = 1;
    TerminalView Shown;
    PlainView ShownPlain;
    bool DrawnSinceTaken = false; // the terminal has been sent something since the view began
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

// Acts on what the signal handlers recorded, at the top of every console call: an ending signal
// ends the process here, and Ctrl-Z stops it here until it goes on.
void ActOnRecordedSignals() {
    if (SignalsRecorded)
        ActOnSignals();
}

// A console call in progress: a signal noticed meanwhile waits for the next call, since the
// console's state is not whole until this one returns.
struct CallInProgress {
    CallInProgress() { ++Console.CallDepth; }
    ~CallInProgress() { --Console.CallDepth; }
    CallInProgress(const CallInProgress&) = delete;
    CallInProgress& operator=(const CallInProgress&) = delete;
};

// ---- The terminal ----

winsize TerminalSize(int Fd) {
    winsize Size{};
    if (ioctl(Fd, TIOCGWINSZ, &Size) != 0)
        Size = winsize{};
    return Size;
}

ScreenSize SizeOf(const winsize& Size) {
    ScreenSize Screen;
    if (Size.ws_row != 0)
        Screen.Rows = std::max<int>(Size.ws_row, FewestScreenRows);
    if (Size.ws_col != 0)
        Screen.Columns = Size.ws_col;
    return Screen;
}

// The plain refresh serves a terminal that knows no cursor sequences, and one too small for
// one window row above its last row.
bool PlainAt(const ScreenSize& Size) {
    return Console.NamedPlain ||
           (DrivesTerminal() && ShapeWithCursorSequences(Size, Console.NarrowestWindow).Rows < 1);
}

void TakeShape(const ScreenSize& Size) {
    Console.Size = Size;
    Console.Plain = PlainAt(Size);
    Console.Shape = Console.Plain ? PlainShape(Size, Console.NarrowestWindow)
                                  : ShapeWithCursorSequences(Size, Console.NarrowestWindow);
}

// The terminal's size now in Size; true when it is not the size that the console last took.
bool TerminalResized(ScreenSize& Size) {
    Size = SizeOf(TerminalSize(Console.Block.Fd));
    return !(Size == Console.Size);
}

// A terminal that knows no cursor sequences says so by its name.
bool PlainTerminal() {
    const char* const Name = std::getenv("TERM");
    return Name == nullptr || *Name == '\0' || std::strcmp(Name, "dumb") == 0;
}

// One device, or both the controlling terminal, which /dev/tty is by a device number of its
// own.
bool SameTerminal(int OutputFd, int InputFd) {
    if (!isatty(OutputFd) || !isatty(InputFd))
        return false;
    struct stat Output {};
    struct stat Input {};
    if (fstat(OutputFd, &Output) == 0 && fstat(InputFd, &Input) == 0 &&
        Output.st_rdev == Input.st_rdev)
        return true;
    const pid_t Session = tcgetsid(OutputFd);
    return Session >= 0 && Session == tcgetsid(InputFd);
}

// Where the terminal's cursor stands, asked of it when the keyboard is the terminal drawn on: a
// round trip, the answer awaited for at most half a second. Otherwise, in stream mode too, or
// without an answer, on the screen's last row. False without an answer; a terminal that was
// asked and never answered is marked silent.
bool FindTerminalCursor(int& Row, int& Column) {
    Row = Console.Size.Rows;
    Column = 1;
    if (Console.Plain || !TerminalAdopted())
        return false;
    if (!AskCursorPosition(Console.Block.Fd, Console.Keys, Row, Column)) {
        Console.Silent = Console.Silent || Console.Keys.PositionOwed;
        Row = Console.Size.Rows;
        Column = 1;
        return false;
    }
    Row = std::min(Row, Console.Size.Rows);
    return true;
}

// Whether the terminal drawn on in screen mode is this process's; in stream mode no terminal is
// the console's.
bool ConsoleInForeground() {
    return !DrivesTerminal() || InForegroundOf(Console.Block.Fd);
}

void StartView(int Row, int Column) {
    Console.DrawnSinceTaken = false;
    if (Console.Plain)
        StartPlainView(Console.ShownPlain, Console.Window);
    else
        StartTerminalView(Console.Shown, Console.Window, Row, Column, Console.Shape.TerminalWidth,
                          Console.Shape.Fold);
}

// A view started again: the scroll region that the way out resets stays noted.
void StartViewAgain(int Row, int Column) {
    const bool RegionUsed = Console.Shown.RegionUsed;
    StartView(Row, Column);
    Console.Shown.RegionUsed = RegionUsed;
}

// The terminal's size now; the window takes it where it changed, its cursor's row as far down
// as before where that fits. Nothing is drawn.
void TakeNewSize() {
    ScreenSize Size;
    if (!TerminalResized(Size))
        return;
    TakeShape(Size);
    ReshapeKeepingCursorRow(Console.Window, Console.Shape.Rows, Console.Shape.Width);
}

void NoticeForeground();

// A run in the background never draws on the terminal. It stops, as full-screen programs do,
// until a shell brings it to the foreground, and there takes the terminal as it stands, drawing
// the window at once. Where nobody carries the stop out (a process group that no shell
// controls), and once the process is ending, the display is held: nothing is drawn until the
// process is in the foreground again, which it may never be.
bool DisplayHeld() {
    if (!DrivesTerminal() || ConsoleInForeground())
        return false;
    Console.Foreground = false;
    if (EndingWatched())
        return true;
    while (!ConsoleInForeground())
        if (!StopByDefault(SIGTTOU))
            return true;
    NoticeForeground();
    return true;
}

// Everything the console owes goes to the terminal or the stream now.
void SendOwed() {
    if (DisplayHeld())
        return;
    if (DrivesTerminal() && Console.Plain)
        RefreshPlainTerminal(Console.Window, Console.ShownPlain, Console.Block);
    else if (DrivesTerminal())
        RefreshTerminal(Console.Window, Console.Shown, Console.Block);
    Console.DrawnSinceTaken = Console.DrawnSinceTaken || Console.Block.Length > 0;
    WriteBlock(Console.Block);
    Console.LastRefresh = MonotonicNanoseconds();
}

// After a stop the shell has written to the terminal: the window goes on from where the
// cursor stands now, the row that it was writing drawn again there. A run that has drawn
// nothing since it began (held in the background) draws there all that it wrote.
// The terminal may have been resized meanwhile.
void TakeTerminalAgain() {
    TakeNewSize();
    int Row = 0;
    int Column = 0;
    FindTerminalCursor(Row, Column);
    const bool KeepWrittenRows = !Console.DrawnSinceTaken;
    int Scrolls = 0;
    const int First =
        PlaceWindowFrom(Console.Shape, Row, RowsToKeep(Console.Window, KeepWrittenRows), Scrolls);
    const int Kept = MoveWindowTo(Console.Window, First, KeepWrittenRows);
    StartViewAgain(Row, Column);
    Console.ShownPlain.Line = Console.Window.Row - Kept + 1; // the plain terminal's fresh line
    if (!Console.Plain)
        ScrollRowsAbove(Console.Shown, Console.Block, Row, Scrolls);
    SendOwed();
}

// ---- A resized terminal ----

// A terminal that gets the plain refresh before and after keeps its lines whatever its size:
// the rows kept by the window are shown by the lines that showed them.
void ResizePlainWindow(const ScreenSize& Size) {
    SendOwed();
    TakeShape(Size);
    const int Shift =
        ReshapeKeepingCursorRow(Console.Window, Console.Shape.Rows, Console.Shape.Width);
    ReshapePlainView(Console.ShownPlain, Console.Window, Shift);
}

// Where the terminal's cursor stands as the view last placed it. The window may have gone on
// since: the rows from its row down are those that the terminal may not show as they are.
ShownCursor CursorAsShown() {
    const ConsoleWindow& Window = Console.Window;
    const TerminalView& Shown = Console.Shown;
    if (!Console.Plain && Shown.Row >= 1 && Shown.Row <= Shown.LastRow && Shown.Column >= 1)
        return {(Shown.Row - 1) / Shown.Fold + 1 - Window.PendingScrolls,
                (Shown.Row - 1) % Shown.Fold, std::min(Shown.Column, Shown.Width), Shown.Width,
                Shown.Row};
    // Not placed since the view began: where the window's cursor stands.
    const WindowShape& Shape = Console.Shape;
    const int Cell = std::min(Window.Column, Window.Width);
    const int Segment = (Cell - 1) / Shape.TerminalWidth;
    return {Window.Row, Segment, (Cell - 1) % Shape.TerminalWidth + 1, Shape.TerminalWidth,
            Console.Plain ? Console.Size.Rows : (Window.Row - 1) * Shape.Fold + Segment + 1};
}

// The window goes on from the terminal row where the terminal now shows the row of its cursor
// as last placed, asked of a terminal that answers, or else near where it stood: a terminal
// keeps its cursor's row in view as it resizes, moving what is above into the scrollback or
// back from there. The whole screen first scrolls up as far as needed for that row to begin a
// window row, with room for the rows down to the window's cursor, so that nothing of the
// program's stays on the rows below the window's. The rows above stand as the terminal laid
// them out; that row and those below it are drawn again whole, the rows that the terminal has
// not shown yet among them.
void DrawWhereTheCursorStands(const ShownCursor& Cursor) {
    int Row = std::min(Cursor.TerminalRow, Console.Size.Rows);
    int Column = 1;
    int Start = Row;
    LookForAnswers(Console.Keys); // the answers to the last question, which come first
    const WindowRow& Cells = Console.Window.Rows[std::max(Cursor.Row, 1) - 1];
    if (!Console.Silent && FindTerminalCursor(Row, Column))
        Start = ShownRowStart(Cursor, Cells, Row, Column, Console.Size.Columns);
    const int Below = Console.Window.Row - Cursor.Row; // window rows from that row to the cursor's
    const ResizedPlace Place = PlaceResizedWindow(Console.Shape, Start, Below);
    ReshapeWindow(Console.Window, Console.Shape.Rows, Console.Shape.Width, Place.CursorRow,
                  std::max(Cursor.Row, 1));
    StartViewAgain(0, 0);
    ScrollWholeScreen(Console.Shown, Console.Block, Console.Size.Rows, Place.Scrolls);
    SendOwed();
}

// A terminal drawn on with cursor sequences that becomes too small for a window row gets the
// plain refresh, the rows down to the cursor's on lines of their own.
void DrawAsPlain() {
    ReshapeKeepingCursorRow(Console.Window, Console.Shape.Rows, Console.Shape.Width);
    StartViewAgain(0, 0);
    Console.ShownPlain.Line = 0;
    SendOwed();
}

// A resize (SIGWINCH) is taken at the next call: the window takes the terminal's new size and
// is drawn again for it. In the background it is taken when the run comes to the foreground.
void FollowResize() {
    if (!DrivesTerminal() || !ConsoleInForeground())
        return;
    ScreenSize Size;
    if (!TerminalResized(Size))
        return;
    if (Console.Plain && PlainAt(Size)) {
        ResizePlainWindow(Size);
        return;
    }
    const ShownCursor Cursor = CursorAsShown();
    TakeShape(Size);
    if (Console.Plain)
        DrawAsPlain();
    else
        DrawWhereTheCursorStands(Cursor);
}

// The terminal is this process's again when a shell has brought it to the foreground, which
// no signal says when the process was not stopped (a job held in the background): it is
// taken as at a start.
void NoticeForeground() {
    const bool Now = ConsoleInForeground();
    if (Console.Foreground == Now)
        return;
    Console.Foreground = Now;
    if (!Now)
        return;
    TakeTerminalModeAgain();
    ApplyConsoleMode();
    if (DrivesTerminal())
        TakeTerminalAgain();
}

// The way out: what is owed, the scroll region reset, the answers that the terminal still owes
// waited for, what was read and not taken given back, and the terminal's mode as found.
void SendEverything() {
    SendOwed();
    if (DrivesTerminal() && !Console.Plain && !DisplayHeld()) {
        ResetScrollRegion(Console.Window, Console.Shown, Console.Block);
        WriteBlock(Console.Block);
    }
    SettleAnswers(Console.Keys, !EndingWatched());
    RestoreTerminalMode();
}

// In the background the rows scroll away unseen; the terminal is taken as it stands later.
void SendRowsBeforeScroll() {
    if (!ConsoleInForeground())
        return;
    if (Console.Plain)
        SendPlainBeforeScroll(Console.Window, Console.ShownPlain, Console.Block);
    else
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

// Going on after a stop: the terminal is the console's again, in its mode, and with
// TakeScreen the screen is taken as it then stands.
void GoOnAfterStop(bool TakeScreen) {
    Console.Foreground = ConsoleInForeground();
    TakeTerminalModeAgain();
    ApplyConsoleMode();
    if (TakeScreen && DrivesTerminal())
        TakeTerminalAgain();
}

// Ctrl-Z: the answers on their way first, so that the shell never reads them; then the
// terminal as found while the shell has it, and the stop. Where nobody carries the stop out,
// the run goes on at once in its mode.
void StopForTheShell() {
    SendOwed();
    SettleAnswers(Console.Keys, true);
    if (RecordedEndingSignal() != 0)
        return; // the end comes first
    LendTerminal();
    GoOnAfterStop(StopByDefault(SIGTSTP));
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
        GoOnAfterStop(true);
    if (TakeRecordedResize())
        FollowResize();
    Console.Acting = false;
    return true;
}

// ---- Writing ----

// Out of line: the count that leads here is part of every common call.
[[gnu::noinline]] void RefreshWhenDue() {
    ActOnRecordedSignals();
    const CallInProgress Call;
    Console.CallsBeforeClock = CallsBetweenClockReads;
    if (MonotonicNanoseconds() - Console.LastRefresh < RefreshInterval)
        return;
    NoticeForeground();
    LookForAnswers(Console.Keys);
    SendOwed();
}

// The display is brought up to date at display rate. The calls that rewrite a progress field
// come far more often than that, so the clock is read at every few calls only.
void KeepDisplayCurrent() {
    if (--Console.CallsBeforeClock <= 0)
        RefreshWhenDue();
}

// Before a system call that may wait or take long, outside the console's own calls: the
// recorded signals are acted on, and the display is brought up to date when that is due.
bool ActBeforeSystemCall() {
    if (SignalsRecorded || Console.CallDepth > 0 || Console.Acting)
        return ActOnSignals();
    Console.CallsBeforeClock = 0;
    KeepDisplayCurrent();
    return true;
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
    ActOnRecordedSignals();
    const CallInProgress Call;
    LeaveKeyWait(Console.Keys);
    WriteText(s);
    KeepDisplayCurrent();
}

bool InRow(int Column) {
    return Column >= 1 && Column <= Console.Window.Width;
}

// The print that follows a move keeps the display current.
void PlaceCursorColumn(int Column) {
    Console.Window.Column = Column;
    if (DrivesTerminal())
        Console.Window.Changed = true;
}

[[gnu::noinline]] void MoveCarefully(int Column) {
    ActOnRecordedSignals();
    const CallInProgress Call;
    if (!InRow(Column))
        Raise(Fault::IllegalFunctionCall);
    if (DrivesTerminal())
        LeaveKeyWait(Console.Keys);
    PlaceCursorColumn(Column);
}

void LineEnd() {
    if (Console.Output == OutputMode::Stream)
        WriteStreamCharacter(Console.Block, Console.StreamColumn, 13);
    else
        WindowLineEnd(Console.Window);
}

// ---- Reading ----

Text TakeStreamKey() {
    char Byte;
    return TakeStreamByte(Console.Keys, Byte) ? Text(1, Byte) : Text();
}

// ---- Start ----

void ChooseBackends(OutputMode Output, InputMode Input, int OutputFd, int NarrowestWindow) {
    Console.Output = Output;
    Console.Input = Input;
    Console.Block.Fd = OutputFd;
    Console.Block.Length = 0;
    Console.Block.Failure = 0;
    Console.StreamColumn = 1;
    Console.NarrowestWindow = NarrowestWindow;
    Console.NamedPlain = DrivesTerminal() && PlainTerminal();
    Console.Silent = false;
}

// The keys come from InputFd. The terminal's mode is the console's to change only where it
// draws on that terminal: it is adopted then, its mode kept to be restored. Elsewhere (a pager
// that the output goes to, say) the keys are read in the mode the terminal is in.
void TakeKeyboard(int InputFd) {
    StartKeyInput(Console.Keys, InputFd);
    const bool Drawn = Console.Input == InputMode::Keyboard && DrivesTerminal() &&
                       SameTerminal(Console.Block.Fd, InputFd);
    AdoptTerminal(Drawn ? InputFd : -1);
    Console.Foreground = ConsoleInForeground();
}

// ---- The process's way out ----

void OnExit() {
    const CallInProgress Call;
    SendEverything();
}

[[noreturn]] void OnTerminate() {
    {
        const CallInProgress Call;
        SendEverything();
    }
    std::abort();
}

void InstallProcessHandlers() {
    SetBeforeSystemCall(ActBeforeSystemCall);
    InstallEndingHandlers();
    IgnoreWriteSignals();
    static bool Registered = false;
    if (!Registered) {
        std::atexit(OnExit);
        std::set_terminate(OnTerminate);
        Registered = true;
    }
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
    ActOnRecordedSignals();
    const CallInProgress Call;
    PrintText(s);
    LeaveKeyWait(Console.Keys);
    LineEnd();
    KeepDisplayCurrent();
}

// NumberText and a blank, built in place.
void PrintNumber(int v) {
    char Bytes[NumberTextRoom + 1];
    char* const End = Bytes + sizeof Bytes;
    End[-1] = ' ';
    const char* const First = WriteNumberText(v, End - 1);
    PrintText(TextView(First, static_cast<std::size_t>(End - First)));
}

int CursorColumn() {
    const int Column = Console.Window.Column;
    return Column == ColumnPastEnd(Console.Window) ? 1 : Column;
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
        ActOnRecordedSignals();
        const CallInProgress Call;
        NoticeForeground();
        // Keyboard mode comes before the owed output, so a key pressed as soon as a prompt
        // shows is not echoed.
        if (Console.Input == InputMode::Keyboard)
            EnterKeyMode();
        SendOwed();
    }
    if (Console.Input == InputMode::Keyboard)
        return TakeTerminalKey(Console.Keys);
    return TakeStreamKey();
}

bool KeyInputEnded() {
    return Console.Input == InputMode::Stream && Console.Keys.Ended;
}

void DiscardWaitingKeys() {
    while (!PollKey().empty()) {
    }
}

// Ctrl-Z is the console's to carry out from the start on, the terminal's question included.
void StartConsole(ConsoleUse Use, int NarrowestWindow) {
    InstallProcessHandlers();
    const OutputMode Output = isatty(1) ? OutputMode::Screen : OutputMode::Stream;
    if (Output == OutputMode::Screen) {
        InstallStopHandlers();
        InstallResizeHandler();
    }
    if (Use == ConsoleUse::OutputOnly)
        StartConsoleOn(Output, InputMode::Stream, 1, -1, NarrowestWindow);
    else
        StartConsoleOn(Output, isatty(0) ? InputMode::Keyboard : InputMode::Stream, 1, 0,
                       NarrowestWindow);
}

void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd,
                    int NarrowestWindow) {
    ActOnRecordedSignals();
    const CallInProgress Call;
    ChooseBackends(Output, Input, OutputFd, NarrowestWindow);
    TakeKeyboard(InputFd);
    TakeShape(SizeOf(DrivesTerminal() ? TerminalSize(OutputFd) : winsize{}));
    int Row = 0;
    int Column = 0;
    FindTerminalCursor(Row, Column);
    int Scrolls = 0;
    const int First = PlaceWindowFrom(Console.Shape, Row, 1, Scrolls);
    StartWindow(Console.Window, Console.Shape.Rows + 1, First, Column, Console.Shape.Width);
    if (DrivesTerminal())
        Console.Window.BeforeScroll = SendRowsBeforeScroll;
    StartView(Row, Column);
    if (DrivesTerminal() && !Console.Plain && Scrolls > 0) {
        ScrollRowsAbove(Console.Shown, Console.Block, Row, Scrolls);
        Console.Window.Changed = true;
    }
    Console.LastRefresh = MonotonicNanoseconds();
    Console.CallsBeforeClock = CallsBetweenClockReads;
}

void UpdateDisplay() {
    ActOnRecordedSignals();
    const CallInProgress Call;
    LookForAnswers(Console.Keys);
    SendOwed();
}

// An ending signal that comes while the way out waits (for an answer still owed, say) ends the
// process by that signal once everything is sent.
void FlushConsole() {
    ActOnRecordedSignals();
    {
        const CallInProgress Call;
        SendEverything();
    }
    if (const int Signal = RecordedEndingSignal())
        EndBySignal(Signal);
}

OutputMode ConsoleOutputMode() {
    return Console.Output;
}

InputMode ConsoleInputMode() {
    return Console.Input;
}

// A reader that has gone (zank t.txt | head -1) took what it wanted.
int ConsoleWriteFailure() {
    return Console.Block.Failure == EPIPE ? 0 : Console.Block.Failure;
}

void PauseBriefly(int Milliseconds) {
    UpdateDisplay();
    SleepMilliseconds(Milliseconds);
}

// The wait itself is outside any call, so a signal ends or stops the process at once; after a
// stop the screen is brought up to date where the terminal then stands. An answer that the
// terminal owed is no key.
void WaitForKey() {
    if (Console.Input == InputMode::Stream) {
        PollKey();
        return;
    }
    {
        ActOnRecordedSignals();
        const CallInProgress Call;
        EnterKeyMode();
        SendOwed();
    }
    while (AwaitKey(Console.Keys))
        if (!TakeTerminalKey(Console.Keys).empty())
            return; // one key; none when the terminal has hung up
}

} // namespace zank
