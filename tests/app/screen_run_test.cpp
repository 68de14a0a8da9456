// Whole runs of the real program in a pseudo-terminal: the usage wait, the terminal's mode,
// and the rows left on the screen.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace zank::testing {
namespace {

constexpr int TerminalRows = 24;
constexpr int TerminalColumns = 80;

// The program in a pseudo-terminal. The child waits on a pipe before it starts the
// program, so that the terminal's mode can be taken and keys typed ahead first.
struct TerminalRun {
    pid_t Child = -1;
    int Master = -1;
    int Release = -1;
    std::string Received;
    int Status = -1;

    TerminalRun(const std::vector<std::string>& Arguments, const std::string& Directory) {
        int Gate[2];
        if (pipe(Gate) != 0)
            throw std::runtime_error("pipe failed");
        winsize Size{};
        Size.ws_row = TerminalRows;
        Size.ws_col = TerminalColumns;
        Child = forkpty(&Master, nullptr, nullptr, &Size);
        if (Child < 0)
            throw std::runtime_error("forkpty failed");
        if (Child == 0) {
            close(Gate[1]);
            char Go;
            if (read(Gate[0], &Go, 1) != 1 || chdir(Directory.c_str()) != 0)
                _exit(127);
            close(Gate[0]);
            std::vector<char*> Argv{const_cast<char*>(ZANK_BINARY)};
            for (const std::string& Argument : Arguments)
                Argv.push_back(const_cast<char*>(Argument.c_str()));
            Argv.push_back(nullptr);
            execv(ZANK_BINARY, Argv.data());
            _exit(127);
        }
        close(Gate[0]);
        Release = Gate[1];
    }

    ~TerminalRun() {
        if (Status < 0 && Child > 0) {
            kill(Child, SIGKILL);
            waitpid(Child, nullptr, 0);
        }
        if (Release >= 0)
            close(Release);
        close(Master);
    }

    void Start() {
        (void)!write(Release, "g", 1);
        close(Release);
        Release = -1;
    }

    void Type(const std::string& Keys) { (void)!write(Master, Keys.data(), Keys.size()); }

    // The mode of the terminal as the program finds it and leaves it.
    termios Mode() const {
        termios Taken{};
        const int Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
        if (Slave >= 0) {
            tcgetattr(Slave, &Taken);
            close(Slave);
        }
        return Taken;
    }

    // Reads what the program sends for at most Milliseconds; false once it sends no more.
    bool Receive(int Milliseconds) {
        pollfd Wait{Master, POLLIN, 0};
        if (poll(&Wait, 1, Milliseconds) <= 0)
            return true;
        char Bytes[4096];
        const ssize_t Count = read(Master, Bytes, sizeof Bytes);
        if (Count <= 0)
            return false;
        Received.append(Bytes, static_cast<std::size_t>(Count));
        return true;
    }

    bool ReceiveUntil(const std::string& Wanted, int Seconds = 30) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        while (Received.find(Wanted) == std::string::npos) {
            if (std::chrono::steady_clock::now() > Deadline || !Receive(50))
                return Received.find(Wanted) != std::string::npos;
        }
        return true;
    }

    void Drain() {
        char Bytes[4096];
        for (pollfd Ready{Master, POLLIN, 0}; poll(&Ready, 1, 0) > 0;) {
            const ssize_t Count = read(Master, Bytes, sizeof Bytes);
            if (Count <= 0)
                return;
            Received.append(Bytes, static_cast<std::size_t>(Count));
        }
    }

    // Waits for the program to end and takes everything it sent. -1 when it does not end.
    int Finish(int Seconds = 30) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        for (bool Open = true; std::chrono::steady_clock::now() < Deadline;) {
            if (Open)
                Open = Receive(20);
            else
                usleep(10000);
            int Raw = 0;
            if (waitpid(Child, &Raw, WNOHANG) == Child) {
                Drain();
                Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + WTERMSIG(Raw);
                return Status;
            }
        }
        return -1;
    }
};

bool SameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// What a terminal of 24 rows and 80 columns shows of the bytes it received, with the cursor
// on its last row at the start. Each cell holds one glyph (one UTF-8 sequence).
struct ScreenModel {
    std::vector<std::vector<std::string>> Cells;
    int Row = TerminalRows;
    int Column = 1; // TerminalColumns + 1: a wrap is pending
    std::vector<std::string> Unknown;

    ScreenModel() : Cells(TerminalRows, std::vector<std::string>(TerminalColumns, " ")) {}

    void Scroll() {
        Cells.erase(Cells.begin());
        Cells.emplace_back(TerminalColumns, " ");
    }
    void LineFeed() {
        if (Row == TerminalRows)
            Scroll();
        else
            ++Row;
    }
    void Put(const std::string& Glyph) {
        if (Column > TerminalColumns) {
            Column = 1;
            LineFeed();
        }
        Cells[Row - 1][Column - 1] = Glyph;
        ++Column;
    }
    void Erase(int Which, int FromRow, int FromColumn) {
        std::vector<std::string>& Line = Cells[FromRow - 1];
        const int Start = Which == 0 ? FromColumn : 1;
        const int End = Which == 1 ? FromColumn : TerminalColumns;
        for (int Each = Start; Each <= End && Each <= TerminalColumns; ++Each) {
            Line[Each - 1].clear();
            Line[Each - 1].push_back(' ');
        }
    }
    static int Clamp(int Value, int Low, int High) {
        return Value < Low ? Low : Value > High ? High : Value;
    }

    void Control(char Final, const std::vector<int>& Numbers, const std::string& Whole) {
        const int First = Numbers.empty() || Numbers[0] == 0 ? 1 : Numbers[0];
        const int Kind = Numbers.empty() ? 0 : Numbers[0];
        const int CursorColumn = Column > TerminalColumns ? TerminalColumns : Column;
        switch (Final) {
        case 'A':
            Row = Clamp(Row - First, 1, TerminalRows);
            Column = CursorColumn;
            break;
        case 'B':
            Row = Clamp(Row + First, 1, TerminalRows);
            Column = CursorColumn;
            break;
        case 'C':
            Column = Clamp(CursorColumn + First, 1, TerminalColumns);
            break;
        case 'D':
            Column = Clamp(CursorColumn - First, 1, TerminalColumns);
            break;
        case 'G':
            Column = Clamp(First, 1, TerminalColumns);
            break;
        case 'd':
            Row = Clamp(First, 1, TerminalRows);
            break;
        case 'H':
        case 'f':
            Row = Clamp(First, 1, TerminalRows);
            Column =
                Clamp(Numbers.size() > 1 && Numbers[1] > 0 ? Numbers[1] : 1, 1, TerminalColumns);
            break;
        case 'K':
            Erase(Kind, Row, CursorColumn);
            break;
        case 'J':
            if (Kind == 2) {
                for (int Each = 1; Each <= TerminalRows; ++Each)
                    Erase(2, Each, 1);
            } else {
                Erase(Kind, Row, CursorColumn);
                for (int Each = Kind == 0 ? Row + 1 : 1;
                     Each <= (Kind == 0 ? TerminalRows : Row - 1); ++Each)
                    Erase(2, Each, 1);
            }
            break;
        case 'm':
        case 'h':
        case 'l':
            break;
        default:
            Unknown.push_back(Whole);
        }
    }

    void Feed(const std::string& Bytes) {
        for (std::size_t At = 0; At < Bytes.size();) {
            const unsigned char Byte = static_cast<unsigned char>(Bytes[At]);
            if (Byte == 0x1b && At + 1 < Bytes.size() && Bytes[At + 1] == '[') {
                std::size_t End = At + 2;
                while (End < Bytes.size() && (Bytes[End] < 0x40 || Bytes[End] > 0x7e))
                    ++End;
                if (End == Bytes.size())
                    break;
                std::vector<int> Numbers;
                std::string Parameters = Bytes.substr(At + 2, End - At - 2);
                if (!Parameters.empty() && Parameters[0] == '?')
                    Parameters.erase(0, 1);
                for (std::size_t Start = 0; Start <= Parameters.size();) {
                    const std::size_t Semicolon = Parameters.find(';', Start);
                    const std::string Number = Parameters.substr(
                        Start,
                        Semicolon == std::string::npos ? std::string::npos : Semicolon - Start);
                    Numbers.push_back(Number.empty() ? 0 : std::stoi(Number));
                    if (Semicolon == std::string::npos)
                        break;
                    Start = Semicolon + 1;
                }
                Control(Bytes[End], Numbers, Bytes.substr(At, End - At + 1));
                At = End + 1;
            } else if (Byte == 0x1b) {
                Unknown.push_back(Bytes.substr(At, 2));
                At += 2;
            } else if (Byte == '\r') {
                Column = 1;
                ++At;
            } else if (Byte == '\n') {
                LineFeed();
                ++At;
            } else if (Byte == '\b') {
                Column = Column > 1 ? (Column > TerminalColumns ? TerminalColumns : Column - 1) : 1;
                ++At;
            } else if (Byte == 7) {
                ++At;
            } else if (Byte < 32) {
                Unknown.push_back(std::string(1, static_cast<char>(Byte)));
                ++At;
            } else {
                std::size_t Length = Byte < 0x80 ? 1 : Byte < 0xe0 ? 2 : Byte < 0xf0 ? 3 : 4;
                Put(Bytes.substr(At, Length));
                At += Length;
            }
        }
    }

    // Row 1-24 with its trailing blanks dropped.
    std::string RowText(int Which) const {
        std::string Text;
        for (const std::string& Cell : Cells[Which - 1])
            Text += Cell;
        return Text.substr(0, Text.find_last_not_of(' ') + 1);
    }

    // The last Count rows, from the top down.
    std::vector<std::string> LastRows(int Count) const {
        std::vector<std::string> Rows;
        for (int Each = TerminalRows - Count + 1; Each <= TerminalRows; ++Each)
            Rows.push_back(RowText(Each));
        return Rows;
    }
};

std::string MaskTime(const std::string& Row) {
    static const std::regex Time("ZANK took [0-9][0-9]:[0-5][0-9]:[0-5][0-9] ");
    return std::regex_replace(Row, Time, "ZANK took hh:mm:ss ");
}

const std::vector<std::string> NoticeRows = {
    "",
    "While we can make no guarantees as the suitability of this",
    "program we hope that it is useful.  Comments and questions may",
    "be sent electronically to:",
    "    Jo Example zank@example.com",
    "or via U.S. Snail... ahem, U.S. Mail to:",
    "    Quorvane",
    "    1 Example Lane",
    "    Exampleville, EX 00000",
};

std::vector<std::string> Joined(std::vector<std::string> Rows,
                                const std::vector<std::string>& More) {
    Rows.insert(Rows.end(), More.begin(), More.end());
    return Rows;
}

const std::string Prompt = "Press any key to continue or wait 10 seconds";

TEST(ScreenRun, AKeyEndsTheUsageWaitAtOnce) {
    TempDir Dir;
    TerminalRun Run({}, Dir.Path);
    const termios Before = Run.Mode();
    Run.Start();
    ASSERT_TRUE(Run.ReceiveUntil(Prompt));
    Run.Type("x");
    EXPECT_EQ(Run.Finish(), 0);
    EXPECT_TRUE(SameMode(Run.Mode(), Before));
    ScreenModel Screen;
    Screen.Feed(Run.Received);
    EXPECT_TRUE(Screen.Unknown.empty()) << Screen.Unknown.front();
    const std::vector<std::string> Rows = Screen.LastRows(13);
    EXPECT_EQ(Rows[0], Prompt);
    EXPECT_EQ(Rows[1], "");
    // Well under the ten seconds of the wait.
    EXPECT_TRUE(
        std::regex_match(Rows[2], std::regex("ZANK took 00:00:0[0-9] to do whatever it did.")))
        << Rows[2];
    EXPECT_EQ(std::vector<std::string>(Rows.begin() + 3, Rows.end()), Joined(NoticeRows, {""}));
}

TEST(ScreenRun, KeysTypedAheadDoNotEndTheWaitWhichEndsAfterTenSeconds) {
    TempDir Dir;
    TerminalRun Run({}, Dir.Path);
    Run.Type("ab\x1bOP");
    Run.Start();
    EXPECT_EQ(Run.Finish(40), 0);
    EXPECT_NE(Run.Received.find(Prompt), std::string::npos);
    EXPECT_NE(Run.Received.find("ZANK took 00:00:10 to do whatever it did."), std::string::npos);
}

TEST(ScreenRun, AnInterruptDuringTheWaitRestoresTheTerminalMode) {
    TempDir Dir;
    TerminalRun Run({}, Dir.Path);
    const termios Before = Run.Mode();
    Run.Start();
    ASSERT_TRUE(Run.ReceiveUntil(Prompt));
    kill(Run.Child, SIGINT);
    EXPECT_NE(Run.Finish(), -1);
    EXPECT_TRUE(SameMode(Run.Mode(), Before));
}

TEST(ScreenRun, AWholeRunLeavesTheRowsAndTheModeAsItFoundThem) {
    TempDir Dir;
    WriteFile(Dir / "tags.txt",
              CrLfLines({"Hello world", "... hello World", "HELLO WORLD", "Apple pie"}));
    TerminalRun Run({"tags.txt"}, Dir.Path);
    const termios Before = Run.Mode();
    Run.Start();
    EXPECT_EQ(Run.Finish(), 0);
    EXPECT_TRUE(SameMode(Run.Mode(), Before));
    ScreenModel Screen;
    Screen.Feed(Run.Received);
    EXPECT_TRUE(Screen.Unknown.empty()) << Screen.Unknown.front();
    std::vector<std::string> Rows = Screen.LastRows(17);
    Rows[6] = MaskTime(Rows[6]);
    // The status row: the key sort's last key at 17, the run's key at 24, nothing from the
    // group sort at 31, the last line written at 42 and the last read back at 53.
    const std::string StatusRow = "Now processing: APPLE  HELLO" + std::string(13, ' ') +
                                  "HELLO WO" + std::string(3, ' ') + "... hell";
    const std::vector<std::string> Expected = Joined(
        {
            "",
            "ZANK - Quorvane v0.02",
            "Freeware.  (c) 1994 Quorvane",
            "Reading TAGS.TXT line: 4",
            StatusRow,
            "",
            "ZANK took hh:mm:ss to do whatever it did.",
        },
        Joined(NoticeRows, {""}));
    EXPECT_EQ(Rows, Expected);
    EXPECT_EQ(Screen.Row, TerminalRows);
    EXPECT_EQ(Screen.Column, 1);
}

} // namespace
} // namespace zank::testing
