// The plain refresh against a transcript terminal that knows only glyphs, CR and LF: whatever
// the window's codes do, the terminal ends with the rows that scrolled away and then the
// window's rows down to the cursor's, each as the window holds it, in order.
#include "console/plain_refresh.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/plain_transcript.hpp"

namespace zank {
namespace {

using testing::InOrderWithin;
using testing::Listed;

// A window row as the terminal shows it, trailing blanks dropped.
std::string RowText(const WindowRow& Cells, int Width) {
    std::string Text;
    for (int Column = 0; Column < Width; ++Column) {
        const Cell Code = Cells[Column];
        Text += Code == 0 || Code == ForeignCell ? ' ' : static_cast<char>(Code);
    }
    return Text.erase(Text.find_last_not_of(' ') + 1);
}

// A window, its plain view and the bytes they send, as the console joins them; the rows that
// scroll away are noted as they leave.
struct PlainScreen {
    ConsoleWindow Window;
    PlainView Shown;
    std::unique_ptr<OutputBlock> Block = std::make_unique<OutputBlock>();
    testing::PlainTranscript Terminal;
    std::vector<std::string> ScrolledAway;

    static PlainScreen* Current;

    explicit PlainScreen(int ScreenRows, int Width = ScreenWidth) {
        Current = this;
        Block->Fd = -1;
        StartWindow(Window, ScreenRows, ScreenRows, 1, Width);
        Window.BeforeScroll = [] { Current->BeforeScroll(); };
        StartPlainView(Shown, Window);
    }
    ~PlainScreen() { Current = nullptr; }
    PlainScreen(const PlainScreen&) = delete;
    PlainScreen& operator=(const PlainScreen&) = delete;

    void Drain() {
        Terminal.Take(Block->Bytes.data(), Block->Length);
        Block->Length = 0;
    }
    void BeforeScroll() {
        SendPlainBeforeScroll(Window, Shown, *Block);
        Drain();
        if (Window.Rows.front() != ForeignRow)
            ScrolledAway.push_back(RowText(Window.Rows.front(), Window.Width));
    }
    void Refresh() {
        RefreshPlainTerminal(Window, Shown, *Block);
        Drain();
    }
    // The terminal resized to ScreenRows rows, as the console follows it: what is owed sent
    // first, then the window's cursor row as far down as before where that fits; the rows
    // above that no longer fit leave the window. The resize alone sends nothing, unless the
    // terminal's last line showed a row that the window no longer holds.
    void Resize(int ScreenRows) {
        Refresh();
        const int Row = std::min(Window.Row, ScreenRows - 1);
        for (int Leaving = 1; Leaving <= Window.Row - Row; ++Leaving)
            if (Window.Rows[Leaving - 1] != ForeignRow)
                ScrolledAway.push_back(RowText(Window.Rows[Leaving - 1], Window.Width));
        const int Shift = Window.Row - Row;
        const int Line = Shown.Line - Shift;
        ReshapeWindow(Window, ScreenRows - 1, Window.Width, Row);
        ReshapePlainView(Shown, Window, Shift);
        RefreshPlainTerminal(Window, Shown, *Block);
        if (Line >= 1 && Line <= Window.LastRow) {
            EXPECT_EQ(Block->Length, 0u) << "a resize sent lines again";
        }
        Drain();
    }
    void Print(const std::string& Text) { PrintWindowText(Window, Text); }
    void MoveTo(int Column) {
        Window.Column = Column;
        Window.Changed = true;
    }

    // The rows that left the window, then its rows down to the cursor's, leaving out those
    // that the program never wrote.
    std::vector<std::string> Owed() const {
        std::vector<std::string> Rows = ScrolledAway;
        for (int Row = 1; Row <= Window.Row; ++Row)
            if (Window.Rows[Row - 1] != ForeignRow)
                Rows.push_back(RowText(Window.Rows[Row - 1], Window.Width));
        return Rows;
    }
};

PlainScreen* PlainScreen::Current = nullptr;

// Texts of letters, blanks, code 0, the tab and the codes that move the cursor, printed at
// columns that the program's fields use, line ends, refreshes and resizes at random between
// them.
TEST(PlainRefresh, TheTerminalEndsWithEveryRowOfTheWindowInOrder) {
    std::mt19937 Generator(24);
    const std::string Alphabet = std::string("abcXYZ  \t\v\f\x1c\x1d\x1e\x1f") + '\0';
    const auto Random = [&](int Count) { return static_cast<int>(Generator() % Count); };
    struct Shape {
        int ScreenRows, Width;
    };
    for (const Shape& Each : {Shape{3, 80}, Shape{6, 80}, Shape{25, 80}, Shape{25, 64}}) {
        for (int Round = 0; Round < 1000; ++Round) {
            SCOPED_TRACE(std::to_string(Each.ScreenRows) + "x" + std::to_string(Each.Width) +
                         ", round " + std::to_string(Round));
            PlainScreen Screen(Each.ScreenRows, Each.Width);
            for (int Step = 0; Step < 120; ++Step) {
                switch (Random(7)) {
                case 0:
                    WindowLineEnd(Screen.Window);
                    break;
                case 1:
                    Screen.MoveTo(1 + Random(Each.Width));
                    break;
                case 2:
                    Screen.Refresh();
                    break;
                case 3:
                    if (Random(4) == 0)
                        Screen.Resize(3 + Random(Each.ScreenRows));
                    break;
                default: {
                    std::string Text;
                    for (int Length = 1 + Random(12); Length > 0; --Length)
                        Text += Alphabet[Random(static_cast<int>(Alphabet.size()))];
                    Screen.Print(Text);
                }
                }
            }
            Screen.Refresh();
            ASSERT_EQ(Screen.Terminal.Faults, std::vector<std::string>{});
            const std::vector<std::string> Lines = Screen.Terminal.Shown();
            ASSERT_TRUE(InOrderWithin(Screen.Owed(), Lines)) << "owed:\n"
                                                             << Listed(Screen.Owed()) << "sent:\n"
                                                             << Listed(Lines);
        }
    }
}

// The terminal's last line written again for a row that got shorter or empty: blanks cover the
// tail that it showed before, and the next text starts at the line's start.
TEST(PlainRefresh, ARowWrittenAgainShorterLeavesNoTail) {
    struct Case {
        int Column;
        std::string Text;
        std::string Line;
    };
    const Case Cases[] = {
        {1, "Now processing: zzzzzdel", "Now processing: zzzzzdel"},
        {17, "zz      ", "Now processing: zz"},
        {1, std::string(24, ' '), ""},
        {5, "xy", "    xy"},
    };
    PlainScreen Screen(25);
    for (const Case& Each : Cases) {
        Screen.MoveTo(Each.Column);
        Screen.Print(Each.Text);
        Screen.Refresh();
        EXPECT_EQ(Screen.Terminal.Shown(), std::vector<std::string>{Each.Line})
            << "written again on its line: " << Each.Line;
    }
}

} // namespace
} // namespace zank
