// Whole runs whose tag lines move the cursor as the status row shows them: at the window's
// corners on a terminal, and on a plain terminal, whose transcript ends with the rows that a
// terminal with cursor sequences shows at the end.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "support/console_texts.hpp"
#include "support/plain_transcript.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

namespace zank::testing {
namespace {

// A form feed takes the cursor to column 1 of the window's first row, and code 29 from there
// to column 80 of that row, where the Z goes; the blanks of the key follow on the next row,
// and so does everything after them.
TEST(CursorCodeRun, CursorLeftAtTheWindowsFirstRowGoesToItsLastColumn) {
    TempDir Dir;
    WriteFile(Dir / "corner.txt", "\x0c\x1dZ\r\n");
    PtyScreen Terminal;
    Terminal.StartRow = 24;
    PtySession Session({"corner.txt", "out.txt"}, Dir.Path, "", Terminal);
    const ScreenImage Screen = FinishRun(Session).Screen;
    std::vector<std::string> Rows;
    for (int Row = 1; Row <= Screen.Row; ++Row)
        Rows.push_back(MaskTime(Screen.RowText(Row)));
    std::vector<std::string> Expected = {std::string(79, ' ') + "Z", "", "", MaskedReportRow};
    Expected.insert(Expected.end(), NoticeRows.begin(), NoticeRows.end());
    Expected.push_back("");
    EXPECT_EQ(Rows, Expected);
    EXPECT_EQ(Screen.Column, 1);
}

// Tag lines of letters and the codes that act on the screen: the bell, the tab, and the codes
// that move the cursor or clear the window.
std::string LinesOfCursorCodes(int Count) {
    std::mt19937 Generator(400);
    const std::string Alphabet = "abcdefXYZ  \a\t\v\f\x1c\x1d\x1e\x1f";
    std::vector<std::string> Lines;
    for (int Number = 0; Number < Count; ++Number) {
        std::string Line;
        for (int Length = 1 + static_cast<int>(Generator() % 30); Length > 0; --Length)
            Line += Alphabet[Generator() % Alphabet.size()];
        Lines.push_back(Line);
    }
    return CrLfLines(Lines);
}

// The rows of a screen from the first that shows anything down to the cursor's, the time of
// the report masked.
std::vector<std::string> RowsDownToTheCursor(const ScreenImage& Screen) {
    std::vector<std::string> Rows;
    for (int Row = 1; Row <= Screen.Row; ++Row)
        if (!Rows.empty() || !Screen.RowText(Row).empty())
            Rows.push_back(MaskTime(Screen.RowText(Row)));
    return Rows;
}

// TERM=dumb: glyphs, CR and LF only, and each row that the screen ends with is sent as the
// window holds it, in order, down to the closing report, whatever the codes did to the rows
// that were sent before.
TEST(CursorCodeRun, APlainTerminalGetsEveryRowThatTheScreenEndsWith) {
    struct Case {
        const char* Name;
        std::string Tags;
    };
    const Case Cases[] = {
        {"up2.txt", "AAAAA first\r\n\x1e"
                    "BBBB x\x1dy\x1cz second\r\n"},
        {"codes.txt", LinesOfCursorCodes(400)},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        TempDir Dir;
        WriteFile(Dir / Each.Name, Each.Tags);
        PtySession OnScreen({Each.Name, "out.txt"}, Dir.Path);
        const std::vector<std::string> Expected = RowsDownToTheCursor(FinishRun(OnScreen).Screen);
        PtyScreen Plain;
        Plain.Term = "dumb";
        PtySession OnPlain({Each.Name, "out.txt"}, Dir.Path, "", Plain);
        PlainTranscript Transcript;
        Transcript.Take(FinishRun(OnPlain).Outcome.Output);
        EXPECT_EQ(Transcript.Faults, std::vector<std::string>{});
        const std::vector<std::string> Lines = Transcript.Shown();
        EXPECT_TRUE(InOrderWithin(Expected, Lines))
            << "on the screen:\n"
            << Listed(Expected) << "on the plain terminal:\n"
            << Listed(Lines);
        // From the report on, the rows follow one another.
        const auto Report = std::find_if(Expected.begin(), Expected.end(), [](auto& Row) {
            return Row.rfind(MaskedReportRow, 0) == 0;
        });
        ASSERT_NE(Report, Expected.end());
        const std::size_t Count = static_cast<std::size_t>(Expected.end() - Report);
        ASSERT_GE(Lines.size(), Count);
        EXPECT_EQ(std::vector<std::string>(Lines.end() - static_cast<long>(Count), Lines.end()),
                  std::vector<std::string>(Report, Expected.end()));
    }
}

} // namespace
} // namespace zank::testing
