// The console's rules without a terminal: the window model in screen mode and the stream
// column in stream mode, each on its own; then the console's calls on in-memory files, the
// keys and the clock.
#include "console/console.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <random>

#include "console/stream_output.hpp"
#include "console/window.hpp"
#include "support/console_texts.hpp"
#include "support/raised.hpp"
#include "support/scripted_clock.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

using testing::Letters;

// The window of a 25-row screen less its last row.
constexpr int WindowRows = DefaultScreenRows - 1;

// For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased and compares equal to "".
Text Trimmed(Text Row) {
    Row.erase(Row.find_last_not_of(' ') + 1);
    return Row;
}

// A window row as 80 character codes; a cell never written reads as a blank.
Text RowCodes(const ConsoleWindow& Window, int Row) {
    Text Codes(ScreenWidth, ' ');
    for (int Column = 0; Column < ScreenWidth; ++Column)
        if (const Cell Code = Window.Rows[Row - 1][Column]; Code != ForeignCell)
            Codes[Column] = static_cast<char>(Code);
    return Codes;
}

// The window of a 25-row screen whose cursor stood on its last row, as at a start without an
// answer from the terminal.
class ScreenModel : public ::testing::Test {
  protected:
    void SetUp() override { StartWindow(Window, DefaultScreenRows, DefaultScreenRows, 1); }

    void Print(TextView s) { PrintWindowText(Window, s); }
    void PrintLine(TextView s) {
        Print(s);
        WindowLineEnd(Window);
    }
    Text Row(int Number) const { return Trimmed(RowCodes(Window, Number)); }
    // The cursor to a row and column of the window through the window's own codes.
    void GoTo(int RowNumber, int Column) {
        // The column goes to 1 first because a text that does not fit the rest of its row starts a
        // new one, and on the window's last row that would scroll.
        Window.Column = 1;
        Print("\v");
        // Code 11 has put the cursor on row 1 and each code 31 moves it down one: GoTo(5, 75)
        // prints four.
        Print(Text(RowNumber - 1, '\x1f'));
        Window.Column = Column;
    }

    ConsoleWindow Window;
};

TEST_F(ScreenModel, StartsOnTheWindowsLastRowAtColumnOne) {
    EXPECT_EQ(Window.Row, WindowRows);
    EXPECT_EQ(Window.Column, 1);
    EXPECT_EQ(Row(WindowRows), "");
}

TEST_F(ScreenModel, FitRuleAtColumn75) {
    GoTo(5, 75);
    Print("ABCDEF");
    EXPECT_EQ(Row(5), Text(74, ' ') + "ABCDEF");
    EXPECT_EQ(Window.Row, 5);
    EXPECT_EQ(Window.Column, ScreenWidth + 1) << "past the end of the row";

    GoTo(5, 75);
    Print("1234567");
    EXPECT_EQ(Row(5), Text(74, ' ') + "ABCDEF") << "not split across rows";
    EXPECT_EQ(Row(6), "1234567");
    EXPECT_EQ(Window.Row, 6);
    EXPECT_EQ(Window.Column, 8);
}

// From column 10 the 100 letters would end on 109, so a line end comes first. No row can hold
// them, so they are split after all: 80 on row 6 and 20 on row 7.
TEST_F(ScreenModel, LongTextStartsAtColumnOneAndWraps) {
    GoTo(5, 10);
    Print(Letters(100));
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(Row(6), Letters(80));
    EXPECT_EQ(Row(7), Letters(100).substr(80));
    EXPECT_EQ(Window.Column, 21);
}

TEST_F(ScreenModel, FullRowThenColumnOneOrALineEnd) {
    GoTo(5, 1);
    Print(Letters(80));
    EXPECT_EQ(Window.Column, ScreenWidth + 1);
    EXPECT_EQ(Window.Row, 5);
    Window.Column = 1;
    Print("x");
    EXPECT_EQ(Row(5), "x" + Letters(80).substr(1)) << "column 1 of the same row";

    GoTo(5, 1);
    Print(Letters(80));
    PrintLine("");
    Print("next");
    EXPECT_EQ(Row(6), "next") << "the line end moved down once only";

    GoTo(10, 1);
    Print(Letters(80) + "Z");
    EXPECT_EQ(Row(11), "Z") << "a character past the end starts the next row";
}

TEST_F(ScreenModel, EmptyTextWritesNothing) {
    GoTo(5, 1);
    Print(Letters(80));
    Print("");
    EXPECT_EQ(Window.Row, 5);
    PrintLine("");
    EXPECT_EQ(Window.Row, 6);
}

TEST_F(ScreenModel, LineEndOnTheLastRowScrolls) {
    for (int Number = 1; Number <= WindowRows; ++Number) {
        GoTo(Number, 1);
        Print("row " + std::to_string(Number));
    }
    PrintLine("");
    EXPECT_EQ(Window.Row, WindowRows);
    EXPECT_EQ(Window.Column, 1);
    EXPECT_EQ(Row(1), "row 2");
    EXPECT_EQ(Row(WindowRows - 1), "row 24");
    EXPECT_EQ(Row(WindowRows), "");
}

TEST_F(ScreenModel, TabWritesBlanksToTheNextTabStop) {
    struct Case {
        int From;
        int To;
    };
    // The tab stops are 9, 17 and so on up to 73. From a stop the tab goes on to the next one, and
    // from 73 it fills the row through column 80.
    for (const Case& Each : {Case{1, 9}, Case{8, 9}, Case{9, 17}, Case{12, 17}, Case{73, 81}}) {
        GoTo(3, 1);
        Print(Text(80, '.'));
        GoTo(3, Each.From);
        Print("\t");
        EXPECT_EQ(Window.Column, Each.To) << Each.From;
        // From 12 to 17 this makes 11 dots, 5 blanks and 64 dots, 80 in all.
        const Text Expected =
            Text(Each.From - 1, '.') + Text(Each.To - Each.From, ' ') + Text(81 - Each.To, '.');
        EXPECT_EQ(Row(3), Trimmed(Expected)) << Each.From;
    }
}

TEST_F(ScreenModel, CursorCodes) {
    struct Case {
        int Row, Column;
        char Code;
        int ToRow, ToColumn;
    };
    // At the window's corners the row stays and the column still moves.
    const Case Cases[] = {
        {5, 10, 11, 1, 1},  {5, 10, 28, 5, 11}, {5, 80, 28, 6, 1},    {24, 80, 28, 24, 1},
        {5, 10, 29, 5, 9},  {5, 1, 29, 4, 80},  {1, 1, 29, 1, 80},    {5, 10, 30, 4, 10},
        {1, 10, 30, 1, 10}, {5, 10, 31, 6, 10}, {24, 10, 31, 24, 10},
    };
    for (const Case& Each : Cases) {
        GoTo(Each.Row, Each.Column);
        Print(Text(1, Each.Code));
        EXPECT_EQ(Window.Row, Each.ToRow) << int(Each.Code) << " from " << Each.Column;
        EXPECT_EQ(Window.Column, Each.ToColumn) << int(Each.Code) << " from " << Each.Column;
    }
    // Past the end of the window's last row, where a text that fills the row leaves it.
    GoTo(24, 1);
    Print(Letters(80) + "\x1c");
    EXPECT_EQ(Window.Row, 24);
    EXPECT_EQ(Window.Column, 1);
}

TEST_F(ScreenModel, FormFeedClearsTheWindow) {
    GoTo(4, 1);
    Print("some text");
    PrintLine("more");
    Print("\f");
    for (int Number = 1; Number <= WindowRows; ++Number)
        EXPECT_EQ(Row(Number), "");
    EXPECT_EQ(Window.Row, 1);
    EXPECT_EQ(Window.Column, 1);
}

TEST_F(ScreenModel, OtherControlCodesAreGlyphs) {
    GoTo(2, 1);
    const Text Glyphs("\x01\x08\x1b\x7f\x80\xff\x00", 7);
    Print(Glyphs);
    // Code 0 must be stored as a written cell, distinct from ForeignCell, which RowCodes would
    // show as a blank.
    EXPECT_EQ(RowCodes(Window, 2).substr(0, 7), Glyphs);
    EXPECT_EQ(Window.Column, 8);
}

// An ending signal leaves the cursor at the start of a row that holds nothing of the program's.
TEST_F(ScreenModel, AFreshRowForWhatTheShellWritesNext) {
    GoTo(5, 1);
    StartFreshRow(Window);
    EXPECT_EQ(Window.Row, 5) << "column 1 of an empty row is fresh";
    Print("Now processing:");
    StartFreshRow(Window);
    EXPECT_EQ(Window.Row, 6);
    EXPECT_EQ(Window.Column, 1);
    GoTo(8, 1);
    Print("status");
    // The column alone is set back and the text stays, so a row counts as fresh by its cells as
    // well as by the column.
    Window.Column = 1;
    StartFreshRow(Window);
    EXPECT_EQ(Window.Row, 9) << "column 1 of a written row is not";
}

// The window of a screen of any size starts where the terminal's cursor stood; on the
// screen's last row it scrolls first. Codes 11, 12, 30 and 31 stay within rows 1 to R - 1.
TEST(WindowModel, StartsWhereTheCursorStoodAndKeepsToItsRows) {
    struct Case {
        int ScreenRows, StartRow, StartColumn;
        int Row, Column, Scrolls;
    };
    const Case Starts[] = {
        {25, 1, 1, 1, 1, 0},   {25, 12, 7, 12, 7, 0},
        {25, 24, 1, 24, 1, 0}, {25, 25, 1, 24, 1, 1},
        {40, 40, 3, 39, 3, 1}, {40, 25, 1, 25, 1, 0},
        {25, 99, 1, 24, 1, 1}, {25, 5, 100, 5, ScreenWidth + 1, 0},
    };
    for (const Case& Each : Starts) {
        ConsoleWindow Window;
        StartWindow(Window, Each.ScreenRows, Each.StartRow, Each.StartColumn);
        EXPECT_EQ(Window.LastRow, Each.ScreenRows - 1);
        EXPECT_EQ(Window.Row, Each.Row) << Each.ScreenRows << "/" << Each.StartRow;
        EXPECT_EQ(Window.Column, Each.Column) << Each.ScreenRows << "/" << Each.StartRow;
        EXPECT_EQ(Window.PendingScrolls, Each.Scrolls) << Each.ScreenRows << "/" << Each.StartRow;
    }
    ConsoleWindow Window;
    StartWindow(Window, 40, 12, 1);
    for (int Down = 0; Down < 50; ++Down)
        WriteWindowCharacter(Window, 31);
    EXPECT_EQ(Window.Row, 39);
    for (int Up = 0; Up < 50; ++Up)
        WriteWindowCharacter(Window, 30);
    EXPECT_EQ(Window.Row, 1);
    WriteWindowCharacter(Window, 'x');
    WindowLineEnd(Window);
    WriteWindowCharacter(Window, 12);
    EXPECT_EQ(Window.Row, 1);
    for (const WindowRow& Row : Window.Rows)
        EXPECT_EQ(Row[0], BlankCell) << "a form feed clears every row of the window";
    Window.Row = 39;
    WindowLineEnd(Window);
    EXPECT_EQ(Window.Row, 39);
    EXPECT_EQ(Window.PendingScrolls, 1) << "a line end on the window's last row scrolls";
}

// After a stop the window goes on from the row where the terminal's cursor then stands, with
// the row that it was writing; the rest is the terminal's again.
TEST(WindowModel, GoesOnFromANewRowWithTheRowItWasWriting) {
    ConsoleWindow Window;
    StartWindow(Window, 25, 10, 1);
    for (const char Code : Text("status"))
        WriteWindowCharacter(Window, static_cast<unsigned char>(Code));
    WindowLineEnd(Window);
    for (const char Code : Text("prompt"))
        WriteWindowCharacter(Window, static_cast<unsigned char>(Code));
    const WindowRow Prompt = Window.Rows[10];
    // The row being written, row 11, moves to row 20 with its column, 7 after six letters. Row 10
    // with "status" is given up.
    MoveWindowTo(Window, 20);
    EXPECT_EQ(Window.Row, 20);
    EXPECT_EQ(Window.Column, 7);
    EXPECT_EQ(Window.Rows[19], Prompt);
    EXPECT_EQ(Window.Rows[9][0], ForeignCell);
    // Row 25 lies outside the window, so as at a start the row lands on 24 and one scroll is due.
    MoveWindowTo(Window, 25);
    EXPECT_EQ(Window.Row, 24);
    EXPECT_EQ(Window.PendingScrolls, 1);
    EXPECT_EQ(Window.Rows[23], Prompt);
}

// A window that the terminal has not shown yet (a run held in the background since it began
// on the screen's last row) goes on from a new row with every row that it wrote, up to the
// first that it never wrote, scrolling the screen up where they would not fit.
TEST(WindowModel, GoesOnFromANewRowWithAllItWroteWhenNothingWasShown) {
    ConsoleWindow Window;
    StartWindow(Window, 25, 25, 1);
    for (const Text& Line : {Text("banner"), Text(""), Text("status")}) {
        for (const char Code : Line)
            WriteWindowCharacter(Window, static_cast<unsigned char>(Code));
        WindowLineEnd(Window);
    }
    const std::vector<WindowRow> Written(Window.Rows.begin() + 20, Window.Rows.end());
    EXPECT_EQ(Window.Rows[19], ForeignRow);
    Window.PendingScrolls = 0;
    EXPECT_EQ(MoveWindowTo(Window, 5, true), 4);
    EXPECT_EQ(Window.Row, 8);
    EXPECT_EQ(Window.PendingScrolls, 0);
    EXPECT_EQ(std::vector<WindowRow>(Window.Rows.begin() + 4, Window.Rows.begin() + 8), Written);
    EXPECT_EQ(Window.Rows[3], ForeignRow);
    EXPECT_EQ(MoveWindowTo(Window, 23, true), 4);
    EXPECT_EQ(Window.Row, 24);
    EXPECT_EQ(Window.PendingScrolls, 2);
    EXPECT_EQ(std::vector<WindowRow>(Window.Rows.begin() + 20, Window.Rows.end()), Written);
}

// A new size keeps the cursor's row as far down as it was where that fits, with the rows
// around it; a row that the program wrote comes out whole, blank where it held the terminal's
// cells or lay past the narrower width. Drawn again on a terminal that laid out its screen
// anew, the rows above the first drawn are the terminal's and those below it blank.
TEST(WindowModel, TakesANewSizeWithTheRowsAroundTheCursor) {
    ConsoleWindow Window;
    StartWindow(Window, 25, 20, 1);
    for (const Text& Line : {Text("banner"), Text("reading"), Text(Letters(80))}) {
        PrintWindowText(Window, Line);
        WindowLineEnd(Window);
    }
    PrintWindowText(Window, "status");
    ASSERT_EQ(Window.Row, 23);
    const auto RowText = [&](int Row) {
        return Trimmed(RowCodes(Window, Row)) + (Window.Rows[Row - 1] == ForeignRow ? "?" : "");
    };
    ReshapeWindow(Window, 11, 64, 11);
    EXPECT_EQ(Window.LastRow, 11);
    EXPECT_EQ(Window.Rows.size(), 11u);
    EXPECT_EQ(Window.Width, 64);
    EXPECT_EQ(Window.Row, 11);
    EXPECT_EQ(Window.Column, 7);
    EXPECT_EQ(Window.PendingScrolls, 0);
    const std::vector<Text> Kept = {RowText(7), RowText(8), RowText(9), RowText(10), RowText(11)};
    EXPECT_EQ(Kept, (std::vector<Text>{"?", "banner", "reading", Letters(64), "status"}));
    EXPECT_EQ(Window.Rows[7][10], BlankCell) << "a cell of the terminal's in a row written";
    EXPECT_EQ(Window.Rows[9][70], BlankCell) << "past the narrower width";
    EXPECT_EQ(RowText(1), "?");
    Window.Column = 65;
    ReshapeWindow(Window, 24, 80, 20, 10);
    EXPECT_EQ(Window.Column, 65) << "past the end of a row of 64, column 65 of a row of 80";
    EXPECT_EQ(RowText(18), "?") << "above the first row drawn: the terminal's";
    EXPECT_EQ(RowText(19), Letters(64));
    EXPECT_EQ(RowText(20), "status");
    EXPECT_EQ(RowText(21), "") << "below it: blank";
    ReshapeWindow(Window, 3, 80, 3);
    EXPECT_EQ(RowText(2), Letters(64));
    EXPECT_EQ(RowText(3), "status");
}

class StreamModel : public ::testing::Test {
  protected:
    void SetUp() override { testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream); }
};

TEST_F(StreamModel, BytesAsWritten) {
    struct Case {
        Text Line;
        bool Ended;
        Text Bytes;
    };
    // Each CR and each LF becomes a line end of its own, so the pair gives two. Other control
    // bytes go out unchanged; the length 12 keeps the byte 0 from ending the text.
    const Case Cases[] = {
        {"plain", false, "plain"},
        {"plain", true, "plain\r\n"},
        {"", true, "\r\n"},
        {"a\rb\nc", false, "a\r\nb\r\nc"},
        {"\r\n", false, "\r\n\r\n"},
        {Text("\x1b[2J\a\b\x00\xff\x7f\f\v\t", 12), false,
         Text("\x1b[2J\a\b\x00\xff\x7f\f\v\t", 12)},
    };
    for (const Case& Each : Cases) {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
        if (Each.Ended)
            PrintLine(Each.Line);
        else
            PrintText(Each.Line);
        EXPECT_EQ(testing::TakeStreamOutput(), Each.Bytes) << Each.Line;
    }
}

TEST_F(StreamModel, NumbersHaveASignAndATrailingBlank) {
    struct Case {
        int Value;
        const char* Bytes;
    };
    // A blank stands in the sign's place from zero up. The six numbers share one console and take
    // 26 bytes together, so the fit rule adds no line end.
    for (const Case& Each : {Case{1, " 1 "}, Case{25000, " 25000 "}, Case{0, " 0 "},
                             Case{-1, "-1 "}, Case{-5, "-5 "}, Case{-32768, "-32768 "}}) {
        PrintNumber(Each.Value);
        EXPECT_EQ(testing::TakeStreamOutput(), Each.Bytes);
    }
}

TEST_F(StreamModel, TheStreamColumnDrivesTheFitRule) {
    struct Case {
        Text First;
        int Length;
        bool LineEnd;
    };
    // 74 letters leave column 75, where 6 more fit and 7 do not. A tab leads to column 9, where 72
    // fit and 73 do not. Codes 12, 11 and 10 put the column back to 1. After 90 letters the column
    // is beyond the row, so even one letter needs a line end.
    const Case Cases[] = {
        {Letters(74), 6, false}, {Letters(74), 7, true}, {"\t", 72, false},
        {"\t", 73, true},        {"ab\f", 80, false},    {"ab\v", 80, false},
        {"ab\n", 80, false},     {Letters(90), 1, true},
    };
    for (const Case& Each : Cases) {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
        PrintText(Each.First);
        testing::TakeStreamOutput();
        PrintText(Letters(Each.Length));
        const Text Expected = (Each.LineEnd ? "\r\n" : "") + Letters(Each.Length);
        EXPECT_EQ(testing::TakeStreamOutput(), Expected) << Each.First << " then " << Each.Length;
    }
}

TEST_F(StreamModel, TheScreenCursorStaysApartFromTheStream) {
    PrintText("Reading TAGS.TXT");
    EXPECT_EQ(CursorColumn(), 1);
    testing::TakeStreamOutput();
    // The 16 bytes above moved the stream column to 17, while the cursor that the calls report and
    // set is a separate value.
    MoveToColumn(40);
    EXPECT_EQ(testing::TakeStreamOutput(), "") << "moving writes nothing";
    EXPECT_EQ(CursorColumn(), 40);
    PrintNumber(12);
    EXPECT_EQ(testing::TakeStreamOutput(), " 12 ");
    EXPECT_EQ(CursorColumn(), 40);
    EXPECT_THROW(MoveToColumn(81), Failure);
}

// A text that fits the rest of its row has the effect of its bytes printed one at a time,
// whatever bytes it holds, in both modes: texts without control bytes are placed at once.
TEST(ModelText, AWholeTextActsAsItsBytesOneByOne) {
    // The fixed seed repeats the same samples on each run, so a failing round can be found again.
    std::mt19937 Generator(5);
    const Text Ordinary = "aZ .~\x7f\x80\xB3\xFF";
    // No cursor-left: at column 1 it goes to column 80 of the row above, where a byte printed
    // on its own would start a new row first.
    const Text Any = Ordinary + Text("\0\a\n\v\f\r\x1a\x1c\x1e\x1f", 10);
    for (const OutputMode Mode : {OutputMode::Screen, OutputMode::Stream}) {
        for (int Round = 0; Round < 2000; ++Round) {
            const int Column = 1 + static_cast<int>(Generator() % 80);
            // Column plus Length is 81 at most: from column 75 the length is 0 to 6. A longer
            // sample would get a line end in front, which its bytes printed singly would not.
            const int Length = static_cast<int>(Generator() % (82 - Column));
            const Text& Alphabet = Round % 2 == 0 ? Ordinary : Any;
            Text Sample;
            for (int At = 0; At < Length; ++At)
                Sample += Alphabet[Generator() % Alphabet.size()];
            const auto StateAfter = [&](bool Whole) {
                ConsoleWindow Window;
                StartWindow(Window, DefaultScreenRows, DefaultScreenRows, 1);
                const auto Block = std::make_unique<OutputBlock>();
                Block->Fd = -1;
                int StreamColumn = 1;
                const auto Print = [&](TextView s) {
                    if (Mode == OutputMode::Stream)
                        PrintStreamText(*Block, StreamColumn, s);
                    else
                        PrintWindowText(Window, s);
                };
                Print(Letters(Column - 1));
                if (Whole)
                    Print(Sample);
                else
                    for (const char Byte : Sample)
                        Print(Text(1, Byte));
                Print(Letters(40)); // where it goes depends on the column the text left
                // The state holds the results of both modes; the part that the current mode does
                // not use is the same in both runs.
                Text State(Block->Bytes.data(), Block->Length);
                for (int Number = 1; Number <= WindowRows; ++Number)
                    State += RowCodes(Window, Number);
                return State + std::to_string(Window.Row) + "," + std::to_string(Window.Column) +
                       "," + std::to_string(StreamColumn);
            };
            ASSERT_EQ(StateAfter(true), StateAfter(false)) << "round " << Round;
        }
    }
}

// The calls themselves, on a console in screen mode whose terminal is an in-memory file.
class ScreenCalls : public ::testing::Test {
  protected:
    void SetUp() override { testing::StartVirtualConsole(OutputMode::Screen, InputMode::Keyboard); }
};

TEST_F(ScreenCalls, PastTheEndOfARowTheColumnIsOne) {
    PrintText(Letters(80));
    EXPECT_EQ(CursorColumn(), 1);
    MoveToColumn(1);
    EXPECT_EQ(CursorColumn(), 1);
    PrintText("x");
    EXPECT_EQ(CursorColumn(), 2) << "column 1 of that same row";
}

TEST_F(ScreenCalls, MoveToColumnOutsideTheRowRaises5AndTheCursorStays) {
    MoveToColumn(33);
    // 0 and 81 lie just outside the valid 1 to 80. The check must come before any change, or the
    // cursor would leave 33.
    for (int Column : {0, 81, -1, 32767}) {
        EXPECT_EQ(testing::CodeOf([&] { MoveToColumn(Column); }), 5) << Column;
        EXPECT_EQ(CursorColumn(), 33);
    }
}

TEST(VirtualKeys, QueuedKeysAndTheEndOfRedirectedInput) {
    testing::StartVirtualConsole(OutputMode::Screen, InputMode::Keyboard);
    EXPECT_EQ(PollKey(), "");
    testing::QueueKey("a");
    testing::QueueKey("\x1bOP"); // F1
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), Text("\0;", 2));
    EXPECT_EQ(PollKey(), "");

    testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    testing::QueueInput("xy");
    EXPECT_EQ(PollKey(), "x");
    EXPECT_FALSE(KeyInputEnded());
    EXPECT_EQ(PollKey(), "y");
    EXPECT_EQ(PollKey(), "") << "input has ended";
    EXPECT_TRUE(KeyInputEnded());
    EXPECT_EQ(PollKey(), "");
}

TEST(Clock, TimeOfDayInHundredthsAndSinglePrecision) {
    const float Now = SystemClockSeconds();
    EXPECT_GE(Now, 0.0f);
    EXPECT_LT(Now, 86400.0f);
    EXPECT_EQ(ClockSecondsOf(0, 0, 0, 0), 0.0f);
    EXPECT_EQ(ClockSecondsOf(12, 34, 56, 78), static_cast<float>(45296.78));
    EXPECT_EQ(ClockSecondsOf(23, 59, 59, 99), static_cast<float>(86399.99));
    // Floats just below 86400 lie 1/128 apart, so 86399.99 is held as 86399.9921875 and does not
    // round up to a full day.
    EXPECT_LT(ClockSecondsOf(23, 59, 59, 99), 86400.0f);
}

} // namespace
} // namespace zank
