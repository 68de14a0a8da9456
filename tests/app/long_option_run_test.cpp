// --help and --version as the whole first word of the command line, run on the real program;
// any other word that begins with "--" is a file name.
#include <gtest/gtest.h>
#include <termios.h>

#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/pty.hpp"
#include "support/pty_checks.hpp"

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

// On a terminal --help prints the banner and the usage text at once, as -? does when its
// standard input ends at once: no wait, no prompt, no report, and no question to the terminal,
// whose mode stays as it was.
TEST(LongOptionRun, HelpOnATerminalPrintsTheUsageTextAtOnce) {
    TempDir Dir;
    PtySession Session({"--help"}, Dir.Path);
    const PtyOutcome Help = FinishRun(Session, {.TimeoutMs = 5000}).Outcome;
    EXPECT_EQ(Session.PositionRequests, 0);
    EXPECT_EQ(Help.Output.find(Prompt), std::string::npos);
    EXPECT_EQ(Help.Output.find("ZANK took "), std::string::npos);
    PtySession Usage({"-?"}, Dir.Path, "/dev/null");
    EXPECT_EQ(Help.Output, FinishRun(Usage, {.TimeoutMs = 5000}).Outcome.Output);
}

} // namespace
} // namespace zank::testing
