// The console: a model of the 24-row output window that every call changes at once, and two
// backends. A terminal is refreshed from the model at display rate, sending only what changed;
// a redirected standard output gets the bytes themselves, in large blocks.
#include "services/console.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <exception>
#include <new>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zank {

namespace {

constexpr int LastRow = WindowRows;
constexpr int PastEnd = ScreenWidth + 1;
constexpr int TabWidth = 8;
constexpr ErrorCode IllegalFunctionCall = 5;
constexpr long long RefreshInterval = 20'000'000; // nanoseconds between two refreshes
constexpr std::size_t BlockSize = 1 << 16;

// A window cell holds the character code written there, or ForeignCell: whatever the
// terminal showed there before the program started.
using Cell = std::uint16_t;
constexpr Cell ForeignCell = 256;
constexpr Cell BlankCell = ' ';
using WindowRow = std::array<Cell, ScreenWidth>;
using Window = std::array<WindowRow, WindowRows>;

// Code page 437 as Unicode; code 0 shows as a blank.
constexpr std::array<char32_t, 256> GlyphTable = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC scan codes of the keys that carry no character code.
constexpr int NoScanCode = 0;
constexpr int F1Scan = 59;
constexpr int F6Scan = 64;
constexpr int F11Scan = 133;
constexpr int F12Scan = 134;
constexpr int HomeScan = 71;
constexpr int UpScan = 72;
constexpr int PageUpScan = 73;
constexpr int LeftScan = 75;
constexpr int RightScan = 77;
constexpr int EndScan = 79;
constexpr int DownScan = 80;
constexpr int PageDownScan = 81;
constexpr int InsertScan = 82;
constexpr int DeleteScan = 83;
constexpr int BackTabScan = 15;

// What the terminal shows, as far as the console knows, in the window's own rows.
struct TerminalView {
    Window Rows;
    int Row = LastRow;
    int Column = 1;       // PastEnd: column 80 was just written and the wrap is pending
    int TopRow = LastRow; // rows above it need not exist on the terminal: it started there
};

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;
    bool Virtual = false;
    int OutputFd = 1;
    int InputFd = 0;

    // The window and the screen's cursor.
    Window Screen;
    int Row = LastRow;
    int Column = 1;
    int StreamColumn = 1;

    // What the terminal still lacks.
    bool Changed = false;
    int PendingScrolls = 0;
    bool PendingBell = false;
    TerminalView Shown;
    long long LastRefresh = 0;

    std::array<char, BlockSize> Block;
    std::size_t BlockLength = 0;
    Text VirtualStream;

    Text KeyBytes;
    std::array<char, 4096> InputBlock;
    std::size_t InputStart = 0;
    std::size_t InputEnd = 0;
    std::deque<Text> QueuedKeys;
    Text QueuedInput;
    std::size_t QueuedInputTaken = 0;

    float (*Clock)() = nullptr;
};

ConsoleState Console;

// Signals that end the process wait while a console call is half done.
volatile std::sig_atomic_t InsideCall = 0;
volatile std::sig_atomic_t HeldSignal = 0;
volatile std::sig_atomic_t KeyModeOn = 0;
volatile std::sig_atomic_t Ending = 0;
int CallDepth = 0;
termios CookedMode{};
constexpr std::array EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// ---- Output to the descriptor ----

long long MonotonicNow() {
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &Now);
    return Now.tv_sec * 1'000'000'000LL + Now.tv_nsec;
}

// A refused write loses its bytes and nothing is reported.
void WriteAll(int Fd, const char* Bytes, std::size_t Length) {
    while (Length > 0) {
        pollfd Writable{Fd, POLLOUT, 0};
        if (Ending && poll(&Writable, 1, 500) <= 0)
            return; // the process is ending: a stalled reader must not hold it up
        const ssize_t Written = write(Fd, Bytes, Length);
        if (Written > 0) {
            Bytes += Written;
            Length -= static_cast<std::size_t>(Written);
        } else if (Written < 0 && errno == EINTR) {
            if (HeldSignal || Ending)
                return;
            continue;
        } else if (Written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (poll(&Writable, 1, -1) <= 0)
                return;
        } else {
            return;
        }
    }
}

void WriteBlock() {
    if (Console.BlockLength == 0)
        return;
    if (Console.Virtual)
        Console.VirtualStream.append(Console.Block.data(), Console.BlockLength);
    else
        WriteAll(Console.OutputFd, Console.Block.data(), Console.BlockLength);
    Console.BlockLength = 0;
}

void EmitByte(char Byte) {
    if (Console.BlockLength == BlockSize)
        WriteBlock();
    Console.Block[Console.BlockLength++] = Byte;
}

void EmitBytes(TextView Bytes) {
    for (char Byte : Bytes)
        EmitByte(Byte);
}

void EmitDecimal(int Value) {
    char Digits[12];
    int Count = 0;
    do {
        Digits[Count++] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    while (Count > 0)
        EmitByte(Digits[--Count]);
}

// A control sequence: ESC [ Count Final, the count left out when it is 1.
void EmitSequence(int Count, char Final) {
    EmitBytes("\x1b[");
    if (Count != 1)
        EmitDecimal(Count);
    EmitByte(Final);
}

void EmitGlyph(Cell Code) {
    const char32_t Point = GlyphTable[Code & 0xFF];
    if (Point < 0x80) {
        EmitByte(static_cast<char>(Point));
    } else if (Point < 0x800) {
        EmitByte(static_cast<char>(0xC0 | Point >> 6));
        EmitByte(static_cast<char>(0x80 | (Point & 0x3F)));
    } else {
        EmitByte(static_cast<char>(0xE0 | Point >> 12));
        EmitByte(static_cast<char>(0x80 | (Point >> 6 & 0x3F)));
        EmitByte(static_cast<char>(0x80 | (Point & 0x3F)));
    }
}

// ---- The terminal, refreshed from the window ----

bool DrivesTerminal() {
    return Console.Output == OutputMode::Screen && !Console.Virtual;
}

// What the terminal shows for a cell: code 0 is a blank.
Cell Displayed(Cell Code) {
    return Code == 0 ? BlankCell : Code;
}

// Whether the terminal's row ShownRow, counted as it stands before the pending scrolls are
// sent, shows what Row holds; rows below the window's last come up blank when they are sent.
bool RowIsShown(const WindowRow& Row, int ShownRow) {
    for (int Column = 0; Column < ScreenWidth; ++Column) {
        const Cell Shown =
            ShownRow <= LastRow ? Console.Shown.Rows[ShownRow - 1][Column] : BlankCell;
        if (Displayed(Row[Column]) != Shown)
            return false;
    }
    return true;
}

bool CellsKnown(int Row, int From, int To) {
    for (int Column = From; Column < To; ++Column)
        if (Console.Shown.Rows[Row - 1][Column - 1] == ForeignCell)
            return false;
    return true;
}

// Column first, so that a pending wrap is always settled before the row changes.
void MoveTerminalTo(int Row, int Column) {
    TerminalView& Shown = Console.Shown;
    if (Shown.Row == Row && Shown.Column == Column)
        return;
    if (Shown.Row == Row && Column > Shown.Column && Column - Shown.Column <= 3 &&
        CellsKnown(Row, Shown.Column, Column)) {
        for (; Shown.Column < Column; ++Shown.Column)
            EmitGlyph(Shown.Rows[Row - 1][Shown.Column - 1]);
        return;
    }
    if (Shown.Column != Column) {
        if (Column == 1)
            EmitByte('\r');
        else
            EmitSequence(Column, 'G');
        Shown.Column = Column;
    }
    if (Row == Shown.Row + 1 && Column == 1)
        EmitByte('\n');
    else if (Row > Shown.Row)
        EmitSequence(Row - Shown.Row, 'B');
    else if (Row < Shown.Row)
        EmitSequence(Shown.Row - Row, 'A');
    Shown.Row = Row;
}

// Scrolling goes to the terminal as line ends on its last row, so what scrolls away stays
// in the terminal's scrollback.
void SendScrolls() {
    TerminalView& Shown = Console.Shown;
    const int Count = Console.PendingScrolls;
    if (Count == 0)
        return;
    Console.PendingScrolls = 0;
    if (Shown.Row != LastRow)
        MoveTerminalTo(LastRow, 1);
    for (int Scroll = 0; Scroll < Count; ++Scroll)
        EmitBytes("\r\n");
    const int Kept = Count < WindowRows ? WindowRows - Count : 0;
    for (int Row = 0; Row < WindowRows; ++Row) {
        if (Row < Kept)
            Shown.Rows[Row] = Shown.Rows[Row + Count];
        else
            Shown.Rows[Row].fill(BlankCell);
    }
    Shown.TopRow = Shown.TopRow - Count > 1 ? Shown.TopRow - Count : 1;
}

void SendGlyph(int Row, int Column, Cell Code) {
    MoveTerminalTo(Row, Column);
    EmitGlyph(Code);
    Console.Shown.Rows[Row - 1][Column - 1] = Code;
    Console.Shown.Column = Column + 1;
}

// The rest of a row that the window holds blank and the terminal does not is erased at once.
int ErasedTailColumn(int Row) {
    const WindowRow& Cells = Console.Screen[Row - 1];
    const WindowRow& Shown = Console.Shown.Rows[Row - 1];
    int From = ScreenWidth + 1;
    while (From > 1 && Displayed(Cells[From - 2]) == BlankCell)
        --From;
    int Stale = 0;
    for (int Column = From; Column <= ScreenWidth; ++Column)
        Stale += Shown[Column - 1] != BlankCell;
    return Stale > 3 ? From : ScreenWidth + 1;
}

void RefreshRow(int Row) {
    const WindowRow& Cells = Console.Screen[Row - 1];
    WindowRow& Shown = Console.Shown.Rows[Row - 1];
    const int EraseFrom = ErasedTailColumn(Row);
    for (int Column = 1; Column < EraseFrom; ++Column) {
        const Cell Code = Displayed(Cells[Column - 1]);
        if (Shown[Column - 1] != Code && Code != ForeignCell)
            SendGlyph(Row, Column, Code);
    }
    if (EraseFrom <= ScreenWidth) {
        MoveTerminalTo(Row, EraseFrom);
        EmitSequence(1, 'K');
        for (int Column = EraseFrom; Column <= ScreenWidth; ++Column)
            Shown[Column - 1] = BlankCell;
    }
}

// The terminal's cursor goes where the window's stands; past the end of a row that means
// writing column 80 again, so that the terminal's own wrap is pending as well.
void PlaceTerminalCursor() {
    TerminalView& Shown = Console.Shown;
    const int Row = Console.Row > Shown.TopRow ? Console.Row : Shown.TopRow;
    if (Console.Column != PastEnd) {
        MoveTerminalTo(Row, Console.Column);
        return;
    }
    if (Shown.Row == Row && Shown.Column == PastEnd)
        return;
    const Cell Last = Shown.Rows[Row - 1][ScreenWidth - 1];
    if (Last == ForeignCell) {
        MoveTerminalTo(Row, ScreenWidth);
        return;
    }
    SendGlyph(Row, ScreenWidth, Last);
}

void RefreshTerminal() {
    if (!Console.Changed)
        return;
    Console.Changed = false;
    SendScrolls();
    for (int Row = Console.Shown.TopRow; Row <= LastRow; ++Row)
        RefreshRow(Row);
    if (Console.PendingBell) {
        EmitByte('\a');
        Console.PendingBell = false;
    }
    PlaceTerminalCursor();
}

// Everything the console owes goes to the terminal or the stream now.
void SendOwed() {
    if (DrivesTerminal())
        RefreshTerminal();
    WriteBlock();
    Console.LastRefresh = MonotonicNow();
}

void KeepDisplayCurrent() {
    if (MonotonicNow() - Console.LastRefresh >= RefreshInterval)
        SendOwed();
}

// ---- Keyboard mode of the terminal ----

void EnterKeyMode() {
    if (KeyModeOn)
        return;
    termios Found{};
    if (tcgetattr(Console.InputFd, &Found) != 0)
        return;
    CookedMode = Found;
    termios Raw = Found;
    Raw.c_lflag &= ~(ICANON | ECHO);
    Raw.c_iflag &= ~ICRNL;
    Raw.c_cc[VMIN] = 0;
    Raw.c_cc[VTIME] = 0;
    KeyModeOn = 1;
    tcsetattr(Console.InputFd, TCSANOW, &Raw);
}

void LeaveKeyMode() {
    if (!KeyModeOn)
        return;
    tcsetattr(Console.InputFd, TCSANOW, &CookedMode);
    KeyModeOn = 0;
}

// ---- Process ends ----

void EndBySignal(int Signal) {
    if (!Ending) {
        Ending = 1;
        LeaveKeyMode();
        SendOwed();
    }
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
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
    SendOwed();
}

[[noreturn]] void OnTerminate() {
    OnExit();
    std::abort();
}

void InstallProcessHandlers() {
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &Ignore, nullptr);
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

// Marks a console call in progress: a signal that ends the process waits for its end.
struct ConsoleCall {
    ConsoleCall() {
        if (CallDepth++ == 0)
            InsideCall = 1;
    }
    ~ConsoleCall() {
        if (--CallDepth > 0)
            return;
        InsideCall = 0;
        if (HeldSignal)
            EndBySignal(HeldSignal);
    }
    ConsoleCall(const ConsoleCall&) = delete;
    ConsoleCall& operator=(const ConsoleCall&) = delete;
};

// ---- The window ----

void MarkChanged() {
    Console.Changed = true;
}

// A row about to leave the window, and the last row that is about to move up, reach the
// terminal first: the scrollback then holds what was written, in the order written.
void SendBeforeScroll() {
    const int TopShownRow = 1 + Console.PendingScrolls;
    const bool TopLost =
        TopShownRow >= Console.Shown.TopRow && !RowIsShown(Console.Screen.front(), TopShownRow);
    const bool LastUnsent = !RowIsShown(Console.Screen.back(), LastRow + Console.PendingScrolls);
    if (TopLost || LastUnsent) {
        Console.Changed = true;
        RefreshTerminal();
    }
}

void ScrollWindow() {
    if (DrivesTerminal())
        SendBeforeScroll();
    for (int Row = 0; Row + 1 < WindowRows; ++Row)
        Console.Screen[Row] = Console.Screen[Row + 1];
    Console.Screen.back().fill(BlankCell);
    if (Console.PendingScrolls < 1'000'000)
        ++Console.PendingScrolls;
}

void ScreenLineEnd() {
    if (Console.Row >= LastRow)
        ScrollWindow();
    else
        ++Console.Row;
    Console.Column = 1;
    MarkChanged();
}

void PlaceGlyph(unsigned char Code) {
    if (Console.Column == PastEnd)
        ScreenLineEnd();
    Console.Screen[Console.Row - 1][Console.Column - 1] = Code;
    ++Console.Column;
    MarkChanged();
}

void ClearWindow() {
    for (WindowRow& Row : Console.Screen)
        Row.fill(BlankCell);
    Console.Row = 1;
    Console.Column = 1;
}

void CursorRight() {
    if (Console.Column < ScreenWidth)
        ++Console.Column;
    else if (Console.Row < LastRow) {
        ++Console.Row;
        Console.Column = 1;
    }
}

void CursorLeft() {
    if (Console.Column > 1)
        --Console.Column;
    else if (Console.Row > 1) {
        --Console.Row;
        Console.Column = ScreenWidth;
    }
}

void WriteScreenCharacter(unsigned char Code) {
    switch (Code) {
    case 7:
        Console.PendingBell = true;
        break;
    case 9:
        do
            PlaceGlyph(' ');
        while ((Console.Column - 1) % TabWidth != 0);
        break;
    case 10:
    case 13:
        ScreenLineEnd();
        break;
    case 11:
        Console.Row = 1;
        Console.Column = 1;
        break;
    case 12:
        ClearWindow();
        break;
    case 28:
        CursorRight();
        break;
    case 29:
        CursorLeft();
        break;
    case 30:
        if (Console.Row > 1)
            --Console.Row;
        break;
    case 31:
        if (Console.Row < LastRow)
            ++Console.Row;
        break;
    default:
        PlaceGlyph(Code);
        return;
    }
    MarkChanged();
}

// ---- The stream ----

constexpr int StreamColumnCap = 10'000; // far past the row; keeps the counter from overflowing

void WriteStreamCharacter(unsigned char Code) {
    if (Code == 10 || Code == 13) {
        EmitBytes("\r\n");
        Console.StreamColumn = 1;
        return;
    }
    EmitByte(static_cast<char>(Code));
    if (Code == 9)
        Console.StreamColumn = (Console.StreamColumn - 1) / TabWidth * TabWidth + TabWidth + 1;
    else if (Code == 11 || Code == 12)
        Console.StreamColumn = 1;
    else if (Console.StreamColumn < StreamColumnCap)
        ++Console.StreamColumn;
}

void WriteCharacter(unsigned char Code) {
    if (Console.Output == OutputMode::Stream)
        WriteStreamCharacter(Code);
    else
        WriteScreenCharacter(Code);
}

void LineEnd() {
    WriteCharacter(13);
}

// A text that does not fit into the rest of the row starts on the next one.
void FitText(std::size_t Length) {
    const int Column = Console.Output == OutputMode::Stream ? Console.StreamColumn : Console.Column;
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

Text ScanKey(int ScanCode) {
    Text Key(1, '\0');
    Key += static_cast<char>(ScanCode);
    return Key;
}

int TildeKeyScan(int Number) {
    switch (Number) {
    case 1:
    case 7:
        return HomeScan;
    case 2:
        return InsertScan;
    case 3:
        return DeleteScan;
    case 4:
    case 8:
        return EndScan;
    case 5:
        return PageUpScan;
    case 6:
        return PageDownScan;
    case 23:
        return F11Scan;
    case 24:
        return F12Scan;
    default:
        break;
    }
    if (Number >= 11 && Number <= 15)
        return F1Scan + Number - 11;
    if (Number >= 17 && Number <= 21)
        return F6Scan + Number - 17;
    return NoScanCode;
}

int FinalKeyScan(char Final) {
    switch (Final) {
    case 'A':
        return UpScan;
    case 'B':
        return DownScan;
    case 'C':
        return RightScan;
    case 'D':
        return LeftScan;
    case 'H':
        return HomeScan;
    case 'F':
        return EndScan;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return F1Scan + Final - 'P';
    case 'Z':
        return BackTabScan;
    default:
        return NoScanCode;
    }
}

// The length of the escape sequence at the start of KeyBytes, 0 while it is incomplete.
std::size_t SequenceLength(TextView Bytes) {
    if (Bytes.size() >= 3 && Bytes[1] == '[' && Bytes[2] == '[')
        return Bytes.size() >= 4 ? 4 : 0;
    for (std::size_t At = 2; At < Bytes.size(); ++At) {
        const unsigned char Byte = Bytes[At];
        if (Byte >= 0x40 && Byte <= 0x7E)
            return At + 1;
        if (Byte < 0x20 || Byte > 0x3F)
            return At + 1;
    }
    return 0;
}

int SequenceScan(TextView Sequence) {
    const char Final = Sequence.back();
    if (Sequence.size() == 4 && Sequence[2] == '[')
        return Final >= 'A' && Final <= 'E' ? F1Scan + Final - 'A' : NoScanCode;
    if (Final == '~') {
        int Number = 0;
        for (std::size_t At = 2; At < Sequence.size() && Sequence[At] >= '0' && Sequence[At] <= '9';
             ++At)
            Number = Number * 10 + (Sequence[At] - '0');
        return TildeKeyScan(Number);
    }
    return FinalKeyScan(Final);
}

// A key typed as UTF-8 gives its code page 437 code when it has one.
Text CharacterKey(std::size_t& Length) {
    const unsigned char Lead = Console.KeyBytes[0];
    Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 1;
    if (Length > Console.KeyBytes.size())
        Length = Console.KeyBytes.size();
    if (Lead < 0x80)
        return Text(1, static_cast<char>(Lead == 127 ? 8 : Lead));
    char32_t Point = Lead & (0x7F >> Length);
    for (std::size_t At = 1; At < Length; ++At)
        Point = Point << 6 | (static_cast<unsigned char>(Console.KeyBytes[At]) & 0x3F);
    for (int Code = 128; Code < 256; ++Code)
        if (GlyphTable[Code] == Point)
            return Text(1, static_cast<char>(Code));
    return ScanKey(NoScanCode);
}

Text TakeTerminalKey() {
    if (Console.KeyBytes.empty() && !FillKeyBytes())
        return Text();
    if (Console.KeyBytes == "\x1b")
        FillKeyBytes(); // the rest of a function key's sequence may follow its escape
    std::size_t Length = 1;
    Text Key;
    const bool Escape = Console.KeyBytes[0] == '\x1b' && Console.KeyBytes.size() > 1 &&
                        (Console.KeyBytes[1] == '[' || Console.KeyBytes[1] == 'O');
    if (Escape) {
        Length = SequenceLength(Console.KeyBytes);
        if (Length == 0 && FillKeyBytes())
            Length = SequenceLength(Console.KeyBytes);
        if (Length == 0)
            Length = Console.KeyBytes.size();
        Key = ScanKey(SequenceScan(TextView(Console.KeyBytes).substr(0, Length)));
    } else {
        Key = CharacterKey(Length);
    }
    Console.KeyBytes.erase(0, Length);
    return Key;
}

// The end of a redirected standard input ends the process as its normal end does.
[[noreturn]] void EndOfInput() {
    SendOwed();
    throw ProcessEnd{0};
}

Text TakeStreamByte() {
    if (Console.Virtual) {
        if (Console.QueuedInputTaken >= Console.QueuedInput.size())
            EndOfInput();
        return Text(1, Console.QueuedInput[Console.QueuedInputTaken++]);
    }
    while (Console.InputStart == Console.InputEnd) {
        const ssize_t Count =
            read(Console.InputFd, Console.InputBlock.data(), Console.InputBlock.size());
        if (Count < 0 && errno == EINTR) {
            if (HeldSignal)
                EndBySignal(HeldSignal);
            continue;
        }
        if (Count <= 0)
            EndOfInput();
        Console.InputStart = 0;
        Console.InputEnd = static_cast<std::size_t>(Count);
    }
    return Text(1, Console.InputBlock[Console.InputStart++]);
}

Text TakeQueuedKey() {
    if (Console.QueuedKeys.empty())
        return Text();
    Text Key = std::move(Console.QueuedKeys.front());
    Console.QueuedKeys.pop_front();
    return Key;
}

void SleepMilliseconds(int Milliseconds) {
    if (Milliseconds <= 0)
        return;
    timespec Pause{Milliseconds / 1000, Milliseconds % 1000 * 1'000'000L};
    nanosleep(&Pause, nullptr);
}

void ResetConsole(OutputMode Output, InputMode Input, bool Virtual) {
    LeaveKeyMode();
    float (*const Clock)() = Console.Clock;
    Console.~ConsoleState();
    new (&Console) ConsoleState();
    Console.Output = Output;
    Console.Input = Input;
    Console.Virtual = Virtual;
    Console.Clock = Clock;
    for (WindowRow& Row : Console.Screen)
        Row.fill(ForeignCell);
    Console.Shown.Rows = Console.Screen;
    Console.LastRefresh = MonotonicNow();
}

} // namespace

void PrintText(TextView s) {
    ConsoleCall Call;
    if (s.empty())
        return;
    LeaveKeyMode();
    FitText(s.size());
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
    return Console.Column == PastEnd ? 1 : Console.Column;
}

void MoveToColumn(int Column) {
    ConsoleCall Call;
    if (Column < 1 || Column > ScreenWidth)
        Raise(IllegalFunctionCall);
    Console.Column = Column;
    if (Console.Output == OutputMode::Screen) {
        LeaveKeyMode();
        MarkChanged();
        KeepDisplayCurrent();
    }
}

Text PollKey() {
    ConsoleCall Call;
    // Keyboard mode comes before the owed output, so a key pressed as soon as a prompt
    // shows is not echoed.
    const bool Terminal = Console.Input == InputMode::Keyboard && !Console.Virtual;
    if (Terminal)
        EnterKeyMode();
    SendOwed();
    if (Console.Input == InputMode::Stream)
        return TakeStreamByte();
    if (!Terminal)
        return TakeQueuedKey();
    return TakeTerminalKey();
}

float ClockSeconds() {
    if (Console.Clock)
        return Console.Clock();
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    std::tm Local{};
    localtime_r(&Now.tv_sec, &Local);
    const long Hundredths = Now.tv_nsec / 10'000'000;
    const double Seconds =
        (((Local.tm_hour * 60.0 + Local.tm_min) * 60 + Local.tm_sec) * 100 + Hundredths) / 100;
    return static_cast<float>(Seconds);
}

void StartConsole() {
    StartConsoleOn(isatty(1) ? OutputMode::Screen : OutputMode::Stream,
                   isatty(0) ? InputMode::Keyboard : InputMode::Stream, 1, 0);
    InstallProcessHandlers();
}

void StartConsoleOn(OutputMode Output, InputMode Input, int OutputFd, int InputFd) {
    ResetConsole(Output, Input, false);
    Console.OutputFd = OutputFd;
    Console.InputFd = InputFd;
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &Ignore, nullptr);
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
    if (Console.Input == InputMode::Stream || Console.Virtual) {
        PollKey();
        return;
    }
    {
        ConsoleCall Call;
        EnterKeyMode();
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

void StartVirtualConsole(OutputMode Output, InputMode Input) {
    ResetConsole(Output, Input, true);
}

Text TakeStreamOutput() {
    WriteBlock();
    Text Taken;
    Taken.swap(Console.VirtualStream);
    return Taken;
}

Text ScreenRowText(int Row) {
    Text Codes(ScreenWidth, ' ');
    if (Row < 1 || Row > WindowRows)
        return Codes;
    for (int Column = 0; Column < ScreenWidth; ++Column) {
        const Cell Code = Console.Screen[Row - 1][Column];
        if (Code != ForeignCell)
            Codes[Column] = static_cast<char>(Code);
    }
    return Codes;
}

int CursorRow() {
    return Console.Row;
}

void SetClockSource(float (*Source)()) {
    Console.Clock = Source;
}

void QueueKey(TextView KeyText) {
    Console.QueuedKeys.emplace_back(KeyText);
}

void QueueInput(TextView Bytes) {
    Console.QueuedInput.append(Bytes);
}

} // namespace zank
