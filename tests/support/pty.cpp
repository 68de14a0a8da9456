/*
 * Runs a program on a pseudo-terminal, plays the terminal for it, and rebuilds the screen from the
 * bytes that it wrote. ReadAvailable appends to Output; AnswerRequests finds new requests there
 * and queues replies on Link, from which SendDue writes them when due. Replies therefore move only
 * while a caller waits, reads or sends keys. InterpretTerminal replays Output through Interpreter
 * into a ScreenImage, noting unexpected bytes in Faults, and EmulateTerminal obtains a screen from
 * pyte instead.
 */
#include "support/pty.hpp"

#include "support/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

namespace zank::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The child's side: the slave becomes its controlling terminal and standard streams, of the
// terminal type that the session plays.
void BecomeTerminalChild(int Master, int Slave, const PtyScreen& Screen) {
    // The child must not hold the master, or the terminal would not hang up when the parent closes
    // its own. Close-on-exec is not enough here, since a child that runs a Body does not exec.
    close(Master);
    if (login_tty(Slave) != 0)
        _exit(126);
    if (Screen.Term.empty())
        unsetenv("TERM");
    else
        setenv("TERM", Screen.Term.c_str(), 1);
}

} // namespace

void PtySession::Open() {
    winsize Size{};
    Size.ws_row = static_cast<unsigned short>(Screen.Rows);
    Size.ws_col = static_cast<unsigned short>(Screen.Columns);
    if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0)
        throw std::runtime_error("openpty failed");
    // Slave stays open in the parent: Mode reads through it, and the master sees no hangup when
    // the child exits.
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    tcgetattr(Slave, &Before);
}

PtySession::PtySession(const std::vector<std::string>& Arguments, const std::string& Directory,
                       const std::string& InputPath, const PtyScreen& Screen)
    : Screen(Screen) {
    Open();
    Child = fork();
    if (Child == 0) {
        BecomeTerminalChild(Master, Slave, Screen);
        // An input file replaces descriptor 0 alone; standard output and error stay on the
        // terminal. It is opened before chdir, so a relative path counts from the parent's
        // directory.
        if (!InputPath.empty()) {
            const int Input = open(InputPath.c_str(), O_RDONLY);
            if (Input < 0 || dup2(Input, 0) < 0)
                _exit(127);
            close(Input);
        }
        if (chdir(Directory.c_str()) != 0)
            _exit(127);
        ExecZank(Arguments);
    }
}

PtySession::PtySession(const std::function<int()>& Body, const PtyScreen& Screen) : Screen(Screen) {
    Open();
    Child = fork();
    if (Child == 0) {
        BecomeTerminalChild(Master, Slave, Screen);
        // _exit keeps the forked copy from running the parent's exit handlers and flushing its
        // buffered output a second time.
        _exit(Body());
    }
}

PtySession::~PtySession() {
    // Finish sets Child to -1 once it has reaped the process, so a pid that may belong to another
    // process by now is not killed.
    if (Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(Master);
    close(Slave);
}

void PtySession::Write(const std::string& Bytes) {
    // write may take only part of the bytes, so the loop goes on from Sent; an interrupted call is
    // simply tried again.
    std::size_t Sent = 0;
    while (Sent < Bytes.size()) {
        const ssize_t Count = write(Master, Bytes.data() + Sent, Bytes.size() - Sent);
        if (Count < 0 && errno != EINTR)
            throw std::runtime_error("cannot type at the terminal");
        if (Count > 0)
            Sent += static_cast<std::size_t>(Count);
    }
}

// Makes one poll and at most one read. AnswerRequests runs even after a timeout, because replies
// queued earlier may have become due.
void PtySession::ReadAvailable(int TimeoutMs) {
    pollfd Readable{Master, POLLIN, 0};
    if (poll(&Readable, 1, TimeoutMs) > 0) {
        char Bytes[4096];
        const ssize_t Count = read(Master, Bytes, sizeof Bytes);
        if (Count > 0)
            Output.append(Bytes, static_cast<std::size_t>(Count));
    }
    AnswerRequests();
}

// Keys typed while an answer is on its way wait behind its last piece.
void PtySession::SendKeys(const std::string& Bytes) {
    // What is due goes out first, so that Sending tells whether an answer is half sent at this
    // moment. If none is, the keys go at once, even ahead of answers that have not begun.
    SendDue();
    if (Sending < 0) {
        Write(Bytes);
        return;
    }
    // Finds the last queued piece of the answer under way, then steps past everything due no
    // later. Link thus stays sorted by Due, and keys queued earlier stay ahead of these. A piece
    // is there to be found, since Sending is 0 or more only while one remains in Link.
    auto Behind = Link.begin();
    for (auto Each = Link.begin(); Each != Link.end(); ++Each)
        if (Each->Answer == Sending)
            Behind = Each;
    const auto Due = Behind->Due;
    while (Behind != Link.end() && Behind->Due <= Due)
        ++Behind;
    Link.insert(Behind, {Due, Bytes, -1});
}

// An answer's pieces, the first at Due and each PieceGapMs after the one before, behind all
// that is on its way already; when its last piece is due.
Clock::time_point PtySession::Schedule(Clock::time_point Due, const std::string& Bytes) {
    // Without a piece size the whole answer is one piece. Six bytes with PieceBytes 4 and
    // PieceGapMs 20 go as 4 bytes at Due and 2 bytes 20 ms later.
    const std::size_t Piece = Screen.PieceBytes > 0 ? Screen.PieceBytes : Bytes.size();
    const auto Gap = std::chrono::milliseconds(Screen.PieceGapMs);
    // Starting behind the last queued piece keeps two answers from mixing and Link in order of
    // Due.
    if (!Link.empty())
        Due = std::max(Due, Link.back().Due + Gap);
    const int Answer = AnswersScheduled++;
    for (std::size_t At = 0; At < Bytes.size(); At += Piece, Due += Gap)
        Link.push_back({Due, Bytes.substr(At, Piece), Answer});
    // The loop has stepped Due one gap beyond the last piece, so that gap is taken off again.
    return Due - Gap;
}

void PtySession::SendDue() {
    const auto Now = Clock::now();
    // Link is sorted by Due, so the first piece that is not yet due ends the loop.
    while (!Link.empty() && Link.front().Due <= Now) {
        const DueBytes Next = Link.front();
        Link.pop_front();
        Write(Next.Bytes);
        // Keys carry Answer -1 and change nothing about which answer is half sent.
        if (Next.Answer < 0)
            continue;
        // The answer is still under way while Link holds another of its pieces; SendKeys relies on
        // this to hold keys back.
        Sending = std::any_of(Link.begin(), Link.end(),
                              [&](const DueBytes& Each) { return Each.Answer == Next.Answer; })
                      ? Next.Answer
                      : -1;
    }
}

// Every request gets its answer, in the order asked, each when its delay has passed.
void PtySession::AnswerRequests() {
    const auto Now = Clock::now();
    const auto After = [&](int Milliseconds) {
        return Now + std::chrono::milliseconds(Milliseconds);
    };
    auto PositionDue = After(Screen.AnswerDelayMs);
    // The count runs over the whole Output, so a request split between two reads is still found.
    // PositionRequests is how many were handled before, and only newer ones enter the loop.
    for (const int Seen = Occurrences(Output, "\x1b[6n"); PositionRequests < Seen;
         ++PositionRequests) {
        // The time of the first request is the starting point for KeepAnsweringUntil.
        if (PositionRequests == 0)
            AskedAt = Now;
        int Row = Screen.StartRow;
        int Column = Screen.StartColumn;
        // Before any resize the reply is the starting position. After one, the output so far is
        // replayed to find where the cursor stands.
        if (!Resizes.empty()) {
            const ScreenImage Shown = InterpretSession(*this);
            Row = Shown.Row;
            Column = Shown.Column;
        }
        if (Screen.Answers)
            PositionDue = Schedule(PositionDue, "\x1b[" + std::to_string(Row) + ";" +
                                                    std::to_string(Column) + "R");
    }
    // A negative AttributesDelayMs stands for the same delay as the position's answer.
    const int AttributesDelay =
        Screen.AttributesDelayMs >= 0 ? Screen.AttributesDelayMs : Screen.AnswerDelayMs;
    for (const int Seen = Occurrences(Output, "\x1b[c"); AttributeRequests < Seen;
         ++AttributeRequests)
        if (Screen.AnswersAttributes)
            Schedule(After(AttributesDelay), Screen.Attributes);
    SendDue();
}

bool PtySession::WaitUntil(const std::function<bool()>& Condition, int TimeoutMs) {
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. Each round reads for up to 10 ms, which keeps answers going out during the
    // wait.
    while (!Condition()) {
        if (Clock::now() >= Deadline)
            return false;
        ReadAvailable(10);
    }
    return true;
}

bool PtySession::WaitForOutput(const std::string& Wanted, int TimeoutMs) {
    return WaitUntil([&] { return Output.find(Wanted) != std::string::npos; }, TimeoutMs);
}

void PtySession::KeepAnsweringUntil(int Milliseconds, const std::function<void()>& Meanwhile) {
    if (PositionRequests == 0)
        throw std::runtime_error("the terminal was never asked");
    // The time counts from the first position request, not from this call. If it has already
    // passed, Meanwhile runs once and the wait ends. The extra second below lets the condition,
    // not the timeout, end the wait.
    const auto Until = AskedAt + std::chrono::milliseconds(Milliseconds);
    WaitUntil(
        [&] {
            Meanwhile();
            return Clock::now() >= Until;
        },
        Milliseconds + 1000);
}

void PtySession::Resize(int Rows, int Columns) {
    // Output written for the old size is read first, because the resize is recorded at the current
    // end of Output and the interpreter applies it at that byte.
    pollfd Readable{Master, POLLIN, 0};
    while (poll(&Readable, 1, 0) > 0)
        ReadAvailable(0);
    Resizes.push_back({Output.size(), Rows, Columns});
    winsize Size{};
    Size.ws_row = static_cast<unsigned short>(Rows);
    Size.ws_col = static_cast<unsigned short>(Columns);
    // The kernel sends SIGWINCH to the terminal's foreground process group when the size changes.
    if (ioctl(Master, TIOCSWINSZ, &Size) != 0)
        throw std::runtime_error("cannot resize the terminal");
}

termios PtySession::Mode() const {
    termios Now{};
    tcgetattr(Slave, &Now);
    return Now;
}

PtyOutcome PtySession::Finish(int TimeoutMs) {
    PtyOutcome Outcome;
    int WaitStatus = 0;
    // Waiting goes through WaitUntil so that output is still read and requests are answered; a
    // child blocked on either would not end. One that is killed here for its time reports 128 + 9
    // = 137.
    const bool Ended =
        WaitUntil([&] { return waitpid(Child, &WaitStatus, WNOHANG) == Child; }, TimeoutMs);
    if (!Ended) {
        kill(Child, SIGKILL);
        waitpid(Child, &WaitStatus, 0);
    }
    Child = -1;
    // The exit can be seen before the last output has been read, so reading goes on until the
    // terminal is quiet for 50 ms. The open Slave matters here: after a hangup, poll would keep
    // returning at once.
    pollfd Readable{Master, POLLIN, 0};
    while (poll(&Readable, 1, 50) > 0)
        ReadAvailable(0);
    Outcome.Status = StatusOf(WaitStatus);
    Outcome.Output = Output;
    Outcome.Before = Before;
    Outcome.After = Mode();
    return Outcome;
}

// Compares the flags and control characters one by one; a memcmp of the whole struct would also
// take in the speeds and any padding.
bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool InKeyMode(const PtySession& Session) {
    return (Session.Mode().c_lflag & (ICANON | ECHO)) == 0;
}

std::string KeysLeftOnTheTerminal(const PtySession& Session, const termios& Mode) {
    termios Reading = Mode;
    // With ICANON off and both VMIN and VTIME 0, read hands over single bytes without waiting for
    // a line end. TCSANOW keeps the waiting input, which TCSAFLUSH would discard.
    Reading.c_lflag &= ~ICANON;
    Reading.c_cc[VMIN] = 0;
    Reading.c_cc[VTIME] = 0;
    tcsetattr(Session.Slave, TCSANOW, &Reading);
    std::string Waiting;
    pollfd Readable{Session.Slave, POLLIN, 0};
    char Byte;
    while (poll(&Readable, 1, 200) > 0 && read(Session.Slave, &Byte, 1) == 1)
        Waiting += Byte;
    return Waiting;
}

std::vector<std::string> LinesLeftOnTheTerminal(const PtySession& Session) {
    // Before is the mode in which the terminal was opened, its line mode, where one read returns
    // at most one line. Silence for 200 ms ends the loop.
    tcsetattr(Session.Slave, TCSANOW, &Session.Before);
    std::vector<std::string> Lines;
    pollfd Readable{Session.Slave, POLLIN, 0};
    char Bytes[4096];
    for (ssize_t Count;
         poll(&Readable, 1, 200) > 0 && (Count = read(Session.Slave, Bytes, sizeof Bytes)) > 0;)
        Lines.emplace_back(Bytes, static_cast<std::size_t>(Count));
    return Lines;
}

// A filter of system calls: ioctl with TIOCSTI fails with EIO, every other call is made.
bool RefuseGivingBack() {
#if defined(__x86_64__)
    constexpr unsigned Architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned Architecture = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // System call numbers depend on the architecture, so that is compared first. The last two
    // numbers of a jump are the instructions to skip when equal and when not: any call but ioctl
    // skips 3 and lands on the final allow, and a request other than TIOCSTI skips 1 to the same
    // place.
    sock_filter Filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog Program{static_cast<unsigned short>(sizeof Filter / sizeof Filter[0]), Filter};
    // An unprivileged process may install a filter only once no_new_privs is set, so the order
    // matters. Both last through fork and exec and cannot be undone, so this belongs in a child.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
}

// Holds a forked child until a byte arrives through the gate, then becomes the program. The child
// closes its own copy of the write end first; otherwise read could not return 0 when the other
// side closes the gate without a byte, which ends the child with 127.
int StartThroughGate(const int Gate[2], const std::string& Directory,
                     const std::vector<std::string>& Arguments) {
    close(Gate[1]);
    char Go;
    if (read(Gate[0], &Go, 1) != 1 || chdir(Directory.c_str()) != 0)
        _exit(127);
    close(Gate[0]);
    ExecZank(Arguments);
}

// ---- The screen interpreter ----

namespace {

// Replays Bytes onto Screen, with At as the position of the next byte. Row, Column, Top and Bottom
// count from 1, hence the - 1 wherever they index Rows. A fault is noted and the replay goes on,
// so one run can report several.
struct Interpreter {
    ScreenImage& Screen;
    const std::string& Bytes;
    int Height = 25;
    int Width = 80;
    bool Vt100 = false;
    std::size_t At = 0;

    void Fault(const std::string& What) {
        Screen.Faults.push_back(What + " at byte " + std::to_string(At));
    }

    void Resize(const ScreenResize& To) {
        std::vector<std::u32string>& Rows = Screen.Rows;
        if (To.Rows < Height) {
            // Rows below the cursor are dropped first; only the remainder leaves at the top for
            // ScrolledOff. From 25 rows to 20 with the cursor on row 23, 2 rows are dropped, 3
            // move off the top, and the cursor ends on row 20.
            const int Dropped = std::min(Height - To.Rows, Height - Screen.Row);
            Rows.resize(static_cast<std::size_t>(Height - Dropped));
            const int Moved = Height - Dropped - To.Rows;
            Screen.ScrolledOff.insert(Screen.ScrolledOff.end(), Rows.begin(), Rows.begin() + Moved);
            Rows.erase(Rows.begin(), Rows.begin() + Moved);
            Screen.Row -= Moved;
        } else if (To.Rows > Height) {
            // Rows from the end of ScrolledOff return first, and blank ones fill up below. From 20
            // rows to 25 with 3 scrolled off, 3 return, 2 are added, and the cursor moves down by
            // 3.
            const int Back = std::min<int>(To.Rows - Height, Screen.ScrolledOff.size());
            Rows.insert(Rows.begin(), Screen.ScrolledOff.end() - Back, Screen.ScrolledOff.end());
            Screen.ScrolledOff.resize(Screen.ScrolledOff.size() - Back);
            Rows.resize(static_cast<std::size_t>(To.Rows), std::u32string(To.Columns, U' '));
            Screen.Row += Back;
        }
        // Returned rows may still have an older width, so each row is cut or filled to the new
        // one.
        for (std::u32string& Row : Rows)
            Row.resize(static_cast<std::size_t>(To.Columns), U' ');
        Height = To.Rows;
        Width = To.Columns;
        Screen.Column = std::min(Screen.Column, Width);
        Screen.WrapPending = false;
        Screen.Top = 1;
        Screen.Bottom = Height;
    }

    // At the region's bottom the region scrolls; below it the cursor stays on the last row.
    void LineFeed() {
        if (Screen.Row != Screen.Bottom) {
            if (Screen.Row < Height)
                ++Screen.Row;
            return;
        }
        // A row goes into the history only when the region begins at the top of the screen;
        // otherwise the region's first row is lost.
        if (Screen.Top == 1)
            Screen.ScrolledOff.push_back(Screen.Rows[0]);
        // The erase pulls the rows below the region up by one, and the blank row inserted at the
        // region's bottom pushes them back into place.
        Screen.Rows.erase(Screen.Rows.begin() + (Screen.Top - 1));
        Screen.Rows.insert(Screen.Rows.begin() + (Screen.Bottom - 1), std::u32string(Width, U' '));
    }

    void Glyph(char32_t Point) {
        // The wrap is delayed: on 80 columns the 80th glyph leaves the cursor in column 80 with
        // WrapPending set, and only the 81st moves to column 1 of the next row.
        if (Screen.WrapPending) {
            Screen.WrapPending = false;
            Screen.Column = 1;
            LineFeed();
        }
        Screen.Rows[Screen.Row - 1][Screen.Column - 1] = Point;
        if (Screen.Column == Width)
            Screen.WrapPending = true;
        else
            ++Screen.Column;
    }

    // Terminals differ on whether a row move settles a pending wrap; the console never asks.
    void NotWhileWrapPending(const char* What) {
        if (Screen.WrapPending)
            Fault(std::string(What) + " while a wrap is pending");
    }

    void Sequence() {
        // At stands on the escape byte, so the numbers begin two bytes further on. "5;10" gives
        // Numbers 5 and 10.
        std::size_t End = At + 2;
        std::vector<int> Numbers;
        bool HasCount = false;
        while (End < Bytes.size() &&
               ((Bytes[End] >= '0' && Bytes[End] <= '9') || Bytes[End] == ';')) {
            if (Numbers.empty() || Bytes[End] == ';')
                Numbers.push_back(0);
            if (Bytes[End] != ';') {
                Numbers.back() = Numbers.back() * 10 + (Bytes[End] - '0');
                HasCount = true;
            }
            ++End;
        }
        if (End >= Bytes.size()) {
            Fault("unfinished escape sequence");
            At = End;
            return;
        }
        // A missing number means 1 as Steps, so that ESC [ A goes up one row, but 0 as Count, so
        // that ESC [ K erases to the end of the row.
        const int Count = Numbers.empty() ? 0 : Numbers[0];
        const int Steps = HasCount ? Count : 1;
        const char Final = Bytes[End];
        if (Numbers.size() > 1 && Final != 'H' && Final != 'r')
            Fault("two numbers for a sequence that takes one");
        switch (Final) {
        case 'A':
            NotWhileWrapPending("cursor up");
            Screen.Row = std::max(1, Screen.Row - Steps);
            break;
        case 'B':
            NotWhileWrapPending("cursor down");
            Screen.Row = std::min(Height, Screen.Row + Steps);
            break;
        case 'G':
            if (Vt100)
                Fault("a cursor column move, which a VT100 does not have");
            Screen.Column = std::clamp(Steps, 1, Width);
            Screen.WrapPending = false;
            break;
        case 'H':
            if (Numbers.size() != 2)
                Fault("a cursor position without row and column");
            Screen.Row = std::clamp(Numbers.empty() ? 1 : Numbers[0], 1, Height);
            Screen.Column = std::clamp(Numbers.size() < 2 ? 1 : Numbers[1], 1, Width);
            Screen.WrapPending = false;
            break;
        case 'K':
            NotWhileWrapPending("erase");
            if (HasCount && Count != 0)
                Fault("erase other than to the end of the row");
            for (int Column = Screen.Column; Column <= Width; ++Column)
                Screen.Rows[Screen.Row - 1][Column - 1] = U' ';
            break;
        case 'n':
            if (Count != 6)
                Fault("a report other than the cursor position asked for");
            ++Screen.PositionRequests;
            break;
        case 'c':
            if (HasCount)
                Fault("a report other than the terminal's attributes asked for");
            ++Screen.AttributeRequests;
            break;
        case 'r':
            // Setting or resetting the region puts the cursor home.
            Screen.Top = Numbers.size() == 2 ? Numbers[0] : 1;
            Screen.Bottom = Numbers.size() == 2 ? Numbers[1] : Height;
            // A region must lie on the screen and span at least two rows.
            if (Screen.Top < 1 || Screen.Bottom > Height || Screen.Top >= Screen.Bottom)
                Fault("a scroll region outside the screen");
            Screen.Row = 1;
            Screen.Column = 1;
            Screen.WrapPending = false;
            break;
        default:
            Fault("unexpected escape sequence ending in byte " +
                  std::to_string(static_cast<unsigned char>(Final)));
        }
        // Steps past the final byte even after a fault, so the replay resumes with the byte behind
        // the sequence.
        At = End + 1;
    }

    void Utf8Glyph() {
        const unsigned char Lead = Bytes[At];
        // The lead byte tells the length; a continuation byte without a lead, 0x80 to 0xBF, gives
        // 0 and is a fault.
        const int Length = Lead >= 0xF0 ? 4 : Lead >= 0xE0 ? 3 : Lead >= 0xC0 ? 2 : 0;
        if (Length == 0 || At + Length > Bytes.size()) {
            Fault("bad UTF-8");
            ++At;
            return;
        }
        // The mask keeps the lead's value bits. For 0xE2 0x94 0x80 the length is 3, 0x7F >> 3 is
        // 0x0F and leaves 2, and the two steps below make 0x94 and then 0x2500.
        char32_t Point = Lead & (0x7F >> Length);
        for (int Next = 1; Next < Length; ++Next) {
            const unsigned char Byte = Bytes[At + Next];
            if ((Byte & 0xC0) != 0x80) {
                Fault("bad UTF-8");
                // Skips the lead alone, so that the byte that broke the sequence is read afresh as
                // the start of something else.
                ++At;
                return;
            }
            Point = Point << 6 | (Byte & 0x3F);
        }
        // The codes 0x80 to 0x9F arrive as well-formed two-byte sequences, so they show only in
        // the decoded value.
        if (Point < 0xA0)
            Fault("C1 control code");
        Glyph(Point);
        At += Length;
    }

    void Run(const std::vector<ScreenResize>& Resizes) {
        auto Next = Resizes.begin();
        for (;;) {
            // A resize takes effect before the byte at its offset. The loop stands ahead of the
            // end test, so that one recorded after the last byte still counts. Resizes must be in
            // ascending order of At, as PtySession::Resize records them.
            for (; Next != Resizes.end() && Next->At <= At; ++Next)
                Resize(*Next);
            if (At >= Bytes.size())
                break;
            const unsigned char Byte = Bytes[At];
            // An escape byte that no '[' follows falls through to the raw control byte fault.
            if (Byte == '\x1b' && At + 1 < Bytes.size() && Bytes[At + 1] == '[') {
                Sequence();
            } else if (Byte == '\r') {
                Screen.Column = 1;
                Screen.WrapPending = false;
                ++At;
            } else if (Byte == '\n') {
                NotWhileWrapPending("line feed");
                LineFeed();
                ++At;
            } else if (Byte == '\a') {
                ++Screen.Bells;
                ++At;
            } else if (Byte < 0x20 || Byte == 0x7F) {
                Fault("raw control byte " + std::to_string(Byte));
                ++At;
            } else if (Byte < 0x80) {
                Glyph(Byte);
                ++At;
            } else {
                Utf8Glyph();
            }
        }
    }
};

} // namespace

ScreenImage InterpretTerminal(const std::string& Output, int StartRow, int ScreenRows, int Columns,
                              const std::string& Term, const std::vector<ScreenResize>& Resizes) {
    ScreenImage Screen;
    // The replay starts on a blank screen with the cursor on StartRow and the whole screen as the
    // scroll region.
    Screen.Rows.assign(ScreenRows, std::u32string(Columns, U' '));
    Screen.Row = StartRow;
    Screen.Bottom = ScreenRows;
    Interpreter Terminal{Screen, Output, ScreenRows, Columns, Term == "vt100"};
    Terminal.Run(Resizes);
    // Bottom is compared with Terminal.Height rather than ScreenRows, since a resize may have
    // changed the height.
    if (Screen.Top != 1 || Screen.Bottom != Terminal.Height)
        Screen.Faults.push_back("the scroll region is still set at the end");
    return Screen;
}

ScreenImage InterpretSession(const PtySession& Session) {
    // Session.Screen keeps the size from the start; later sizes come in through Resizes.
    return InterpretTerminal(Session.Output, Session.Screen.StartRow, Session.Screen.Rows,
                             Session.Screen.Columns, Session.Screen.Term, Session.Resizes);
}

std::string Utf8(const std::u32string& Text) {
    std::string Bytes;
    for (char32_t Point : Text) {
        if (Point < 0x80) {
            Bytes += static_cast<char>(Point);
        } else if (Point < 0x800) {
            Bytes += static_cast<char>(0xC0 | Point >> 6);
            Bytes += static_cast<char>(0x80 | (Point & 0x3F));
        } else {
            // U+2500 becomes 0xE2 0x94 0x80: the top 4 bits, then twice 6 bits.
            Bytes += static_cast<char>(0xE0 | Point >> 12);
            Bytes += static_cast<char>(0x80 | (Point >> 6 & 0x3F));
            Bytes += static_cast<char>(0x80 | (Point & 0x3F));
        }
    }
    return Bytes;
}

namespace {

std::string Trimmed(const std::u32string& Row) {
    const std::size_t End = Row.find_last_not_of(U' ');
    return Utf8(End == std::u32string::npos ? std::u32string() : Row.substr(0, End + 1));
}

} // namespace

std::string ScreenImage::RowText(int Row) const {
    // Row counts from 1, and at throws for a row outside the screen.
    return Trimmed(Rows.at(Row - 1));
}

std::vector<std::string> ScreenImage::AllRows() const {
    // The history comes first, oldest row first, then the screen from top to bottom.
    std::vector<std::string> All;
    for (const std::u32string& Row : ScrolledOff)
        All.push_back(Trimmed(Row));
    for (const std::u32string& Row : Rows)
        All.push_back(Trimmed(Row));
    return All;
}

// ---- The pyte emulator ----

namespace {

// Debian's python3, which has its python3-pyte, before another one on the path.
const char* Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Runs Python with Arguments, Input on its standard input; its standard output and status.
int RunPython(const std::vector<std::string>& Arguments, const std::string& Input,
              std::string& Output) {
    int ToChild[2];
    int FromChild[2];
    if (pipe(ToChild) != 0 || pipe(FromChild) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t Child = fork();
    if (Child == 0) {
        dup2(ToChild[0], 0);
        dup2(FromChild[1], 1);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 2);
        // If the child kept its copy of this write end, it would never see the end of its own
        // input.
        close(ToChild[1]);
        close(FromChild[0]);
        std::vector<char*> Argv{const_cast<char*>(Python())};
        for (const std::string& Each : Arguments)
            Argv.push_back(const_cast<char*>(Each.c_str()));
        Argv.push_back(nullptr);
        execvp(Argv[0], Argv.data());
        _exit(127);
    }
    close(ToChild[0]);
    close(FromChild[1]);
    std::size_t Sent = 0;
    while (Sent < Input.size()) {
        const ssize_t Count = write(ToChild[1], Input.data() + Sent, Input.size() - Sent);
        if (Count <= 0)
            break;
        Sent += static_cast<std::size_t>(Count);
    }
    // Marks the end of the input. It must come before the read loop, since a script that reads its
    // input to the end prints nothing until then.
    close(ToChild[1]);
    char Block[4096];
    for (ssize_t Count; (Count = read(FromChild[0], Block, sizeof Block)) > 0;)
        Output.append(Block, static_cast<std::size_t>(Count));
    close(FromChild[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    return StatusOf(Status);
}

// Takes one section: a line such as "history 3", then that many rows. It uses up just those lines,
// so the sections must be taken in the order in which they were printed.
std::vector<std::string> TakeRows(std::istringstream& Lines, const char* Heading) {
    std::string Line;
    std::getline(Lines, Line);
    if (Line.rfind(Heading, 0) != 0)
        throw std::runtime_error(std::string("pyte_screen.py: no ") + Heading);
    const int Count = std::stoi(Line.substr(std::strlen(Heading)));
    std::vector<std::string> Rows(static_cast<std::size_t>(Count));
    for (std::string& Row : Rows)
        std::getline(Lines, Row);
    return Rows;
}

} // namespace

bool PyteAvailable() {
    std::string Ignored;
    // A real import tests interpreter and module together: without Python the status is 127, and
    // without pyte the import fails with a status other than 0.
    return RunPython({"-c", "import pyte"}, "", Ignored) == 0;
}

EmulatedScreen EmulateTerminal(const std::string& Bytes, int Rows, int Columns) {
    // The script is looked for beside this source file, so the source tree must still be in place
    // when the tests run.
    const std::string Script =
        (std::filesystem::path(__FILE__).parent_path() / "pyte_screen.py").string();
    std::string Output;
    if (RunPython({Script, std::to_string(Rows), std::to_string(Columns)}, Bytes, Output) != 0)
        throw std::runtime_error("pyte_screen.py failed");
    std::istringstream Lines(Output);
    EmulatedScreen Screen;
    // The cursor's line comes first, then the history, then the screen; the reads below depend on
    // that order.
    std::string Cursor;
    std::getline(Lines, Cursor);
    if (std::sscanf(Cursor.c_str(), "cursor %d %d", &Screen.Row, &Screen.Column) != 2)
        throw std::runtime_error("pyte_screen.py: no cursor");
    Screen.History = TakeRows(Lines, "history ");
    Screen.Rows = TakeRows(Lines, "screen ");
    return Screen;
}

} // namespace zank::testing
