// --help and --version as the whole first word of the command line, run on the real program;
// any other word that begins with "--" is a file name.
#include <gtest/gtest.h>
#include <termios.h>

#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"

namespace zank::testing {
namespace {

const std::string Usage = StreamBanner + CrLfLines(UsageRows);
const std::string NotFound = StreamBanner + "\r\nFile not found\r\n" + StreamReport;

struct LongOption {
    std::vector<std::string> Arguments;
    int Status;
    std::string Console; // standard output, standard input from /dev/null
};

const LongOption Cases[] = {
    {{"--help"}, 0, Usage},           {{"--help", "tags.txt"}, 0, Usage},
    {{"--version"}, 0, StreamBanner}, {{"--version", "tags.txt"}, 0, StreamBanner},
    {{"--foo"}, 1, NotFound},         {{"--helpme"}, 1, NotFound},
    {{"--HELP"}, 1, NotFound},        {{"--", "--version"}, 1, NotFound},
};

TEST(LongOptionRun, HelpAndVersionAsTheFirstWordAndOtherWordsAsFileNames) {
    for (const LongOption& Case : Cases) {
        TempDir Dir;
        WriteFile(Dir / "tags.txt", CrLfLines({"Hello world"}));
        const Outcome Run = RunZank(Case.Arguments, Dir.Path);
        EXPECT_EQ(Run.Status, Case.Status) << Case.Arguments.front();
        EXPECT_EQ(MaskTime(Run.Output), Case.Console) << Case.Arguments.front();
        EXPECT_EQ(EntriesOf(Dir.Path), std::vector<std::string>{"tags.txt"})
            << Case.Arguments.front() << ": a file was created";
    }
}

// On a terminal the whole screen is the one that -? gives: usage, wait, key, report.
std::string ScreenAfterKey(const std::vector<std::string>& Arguments) {
    TempDir Dir;
    PtySession Session(Arguments, Dir.Path);
    EXPECT_TRUE(Session.WaitForOutput(Prompt));
    // A key typed before the wait's keyboard mode would be echoed by the terminal.
    EXPECT_TRUE(Session.WaitUntil([&] { return (Session.Mode().c_lflag & ICANON) == 0; }));
    Session.SendKeys("x");
    const PtyOutcome Run = Session.Finish(30000);
    EXPECT_EQ(Run.Status, 0) << Arguments.front();
    return MaskTime(Run.Output);
}

TEST(LongOptionRun, HelpOnATerminalIsTheUsageScreenWithItsWaitAndReport) {
    const std::string Help = ScreenAfterKey({"--help"});
    EXPECT_NE(Help.find(MaskedReportRow), std::string::npos) << Help;
    EXPECT_EQ(Help, ScreenAfterKey({"-?"}));
}

} // namespace
} // namespace zank::testing
