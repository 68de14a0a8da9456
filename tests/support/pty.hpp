#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace zank::testing {

struct PtyOutcome {
    int Status = -1;    // exit status, or 128 + signal
    std::string Output; // every byte the child wrote to the terminal
    termios Before{};   // the terminal's mode before the child started
    termios After{};    // and after it ended
};

// What real terminals say they are when asked (ESC [ c): xterm's 35 bytes and tmux's 7.
inline const std::string XtermAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
inline const std::string TmuxAttributes = "\x1b[?1;2c";

// The terminal that a session plays: its size and type, where its cursor stands when the
// child asks (ESC [ 6 n; with Answers false it never answers), whether it says what it is when
// asked (ESC [ c, answered with Attributes), and how its answers come back, as over a slow
// link: how long after the question, the attributes after a delay of their own where
// AttributesDelayMs is not -1 (never before the position), and in pieces of PieceBytes bytes
// (0: whole) PieceGapMs apart. The answers come in the order asked.
struct PtyScreen {
    int Rows = 25;
    int StartRow = 25;
    int StartColumn = 1;
    bool Answers = true;
    bool AnswersAttributes = true;
    int AnswerDelayMs = 0;
    int AttributesDelayMs = -1;
    std::string Attributes = "\x1b[?62;22c";
    int PieceBytes = 0;
    int PieceGapMs = 0;
    int Columns = 80;
    std::string Term = "xterm";
};

// The terminal's size changed to Rows by Columns once the first At bytes of the output had come.
struct ScreenResize {
    std::size_t At = 0;
    int Rows = 25;
    int Columns = 80;
};

// A child process on a new pseudo-terminal of 80 columns that is its controlling terminal and
// its standard input, output and error. The test holds the master side (and the slave, so the
// terminal's mode can be read at any time). A child still running at the end is killed.
struct PtySession {
    // Runs ZANK_BINARY with Arguments in Directory; with an InputPath, standard input comes
    // from that file instead of the terminal.
    PtySession(const std::vector<std::string>& Arguments, const std::string& Directory,
               const std::string& InputPath = "", const PtyScreen& Screen = {});
    // Runs Body in a forked child; its result is the child's exit status.
    explicit PtySession(const std::function<int()>& Body, const PtyScreen& Screen = {});
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Types Bytes at the terminal, as a user's keystrokes. Keys typed while an answer is on its
    // way, piece by piece, come after it, as over one link.
    void SendKeys(const std::string& Bytes);
    // Reads the child's output until Condition holds or TimeoutMs pass; false on the timeout.
    bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs = 10000);
    bool WaitForOutput(const std::string& Wanted, int TimeoutMs = 10000);
    // Reads the child's output and answers its questions until Milliseconds after the first
    // question (ESC [ 6 n), which must have been asked; Meanwhile at every turn.
    void KeepAnsweringUntil(
        int Milliseconds, const std::function<void()>& Meanwhile = [] {});
    // The terminal's mode now.
    termios Mode() const;
    // Reads what the child wrote so far, then resizes the terminal to Rows by Columns, which
    // sends SIGWINCH to the child. From then on the terminal answers where its cursor stands as
    // the screen interpreter has it, resized as a terminal emulator resizes (see ScreenImage).
    void Resize(int Rows, int Columns);
    // Reads until the child has ended (killing it after TimeoutMs) and drains the rest.
    PtyOutcome Finish(int TimeoutMs = 10000);

    std::string Output;
    int Master = -1;
    int Slave = -1;
    pid_t Child = -1;
    termios Before{};
    PtyScreen Screen;
    int PositionRequests = 0;                        // ESC [ 6 n seen in the output so far
    int AttributeRequests = 0;                       // ESC [ c seen in the output so far
    std::chrono::steady_clock::time_point AskedAt{}; // when the first ESC [ 6 n was seen
    std::vector<ScreenResize> Resizes;

  private:
    // The bytes on their way to the child, in order: the pieces of answers (Answer, from 0) and
    // the keys typed behind one (Answer -1).
    struct DueBytes {
        std::chrono::steady_clock::time_point Due;
        std::string Bytes;
        int Answer = -1;
    };
    std::deque<DueBytes> Link;
    int AnswersScheduled = 0;
    int Sending = -1; // the answer of which some pieces went and some did not

    void Open();
    void AnswerRequests();
    std::chrono::steady_clock::time_point Schedule(std::chrono::steady_clock::time_point Due,
                                                   const std::string& Bytes);
    void SendDue();
    void Write(const std::string& Bytes);
    void ReadAvailable(int TimeoutMs);
};

bool SameMode(const termios& a, const termios& b);
// Whether the session's terminal is in the console's keyboard mode: keys one at a time, no echo.
bool InKeyMode(const PtySession& Session);
// What the next program that reads the terminal gets: every byte that waits in its queue, read
// in the mode Mode with line editing off.
std::string KeysLeftOnTheTerminal(const PtySession& Session, const termios& Mode);
// What the next program that reads lines from the terminal gets, in the mode that the session
// began in: each read, which is one line where that mode edits lines.
std::vector<std::string> LinesLeftOnTheTerminal(const PtySession& Session);
// In a child: from now on the system refuses to give bytes back to a terminal's queue
// (TIOCSTI), as Linux 6.2 and later do for an unprivileged user with dev.tty.legacy_tiocsti=0.
// False where that cannot be done here.
bool RefuseGivingBack();
// In a session's child: starts the program with Arguments in Directory once a byte comes
// through the pipe Gate, so that the keys typed before it are in the terminal's queue first.
[[noreturn]] int StartThroughGate(const int Gate[2], const std::string& Directory,
                                  const std::vector<std::string>& Arguments);

// What a terminal of 80 columns (or Columns) shows after the given output, for checking the
// screen a user sees. The interpreter knows exactly what the console may send: UTF-8 glyphs,
// CR, LF, BEL and the sequences ESC [ n A, B, G, K, ESC [ r ; c H, ESC [ 6 n and ESC [ c
// (requests, answered elsewhere) and the scroll region ESC [ t ; b r and its reset ESC [ r.
// Anything else (a raw control byte, another escape sequence, a C1 code, bad UTF-8, a region that
// is not reset by the end) is noted in Faults, and so is ESC [ n G where Term is vt100, which a
// VT100 does not have. Rows that scroll off the screen's top, or a region's top on row 1, go to
// ScrolledOff.
//
// A resize goes as a terminal emulator's goes that keeps its cursor's row in view: fewer rows
// drop the rows below the cursor first, then send the top rows to ScrolledOff; more rows bring
// rows back from ScrolledOff at the top, as far as it holds any, and then add blank rows at the
// bottom. The rows are cut or filled with blanks to the new width, the cursor stays in it, no
// wrap is pending and the scroll region is the whole screen.
struct ScreenImage {
    std::vector<std::u32string> Rows; // ScreenRows rows of 80 glyphs
    std::vector<std::u32string> ScrolledOff;
    int Row = 25;
    int Column = 1;
    int Top = 1; // the scroll region
    int Bottom = 25;
    bool WrapPending = false;
    int Bells = 0;
    int PositionRequests = 0;
    int AttributeRequests = 0;
    std::vector<std::string> Faults;

    // Row (1 to ScreenRows) as UTF-8, trailing blanks dropped.
    std::string RowText(int Row) const;
    // Every row that scrolled off and then the screen, one UTF-8 string a row.
    std::vector<std::string> AllRows() const;
};

// StartRow is the row that the cursor stands on before the output (column 1).
ScreenImage InterpretTerminal(const std::string& Output, int StartRow = 25, int ScreenRows = 25,
                              int Columns = 80, const std::string& Term = "xterm",
                              const std::vector<ScreenResize>& Resizes = {});
// What the session's terminal shows after its output so far.
ScreenImage InterpretSession(const PtySession& Session);

std::string Utf8(const std::u32string& Text);

// What an independent terminal emulator (pyte, run by python3) shows after some bytes.
struct EmulatedScreen {
    std::vector<std::string> Rows; // the screen's rows from the top, UTF-8, trailing blanks dropped
    std::vector<std::string> History; // the rows that scrolled off its top, the oldest first
    int Row = 0;                      // the cursor, from 1
    int Column = 0;
};

// Whether python3 with the pyte module can be run here.
bool PyteAvailable();
// The screen of a pyte terminal of Rows rows and 80 columns (or Columns) after Bytes.
EmulatedScreen EmulateTerminal(const std::string& Bytes, int Rows, int Columns = 80);

} // namespace zank::testing
