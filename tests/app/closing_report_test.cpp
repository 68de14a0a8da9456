/*
 * Checks the end of a run: how seconds become a clock text, the notice, the report row and the
 * exit status. The fixture sends console output to a virtual stream and replaces the clock with a
 * field, so each test chooses both the start and the end reading. FinishRun goes through
 * EndStatusOf, which hands back the status, and the printed text is then taken for an exact
 * comparison.
 */
#include "app/closing_report.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "console/console.hpp"
#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/raised.hpp"
#include "support/scripted_clock.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

// 3725.9 is one hour, two minutes and 5.9 seconds, shown as 01:02:05. Hours neither wrap at a day
// nor stop at two digits; negative values and NaN show as zero.
TEST(FormatElapsed, WholeSecondsRoundedDown) {
    struct Case {
        double Seconds;
        const char* Shown;
    };
    const Case Cases[] = {
        {0, "00:00:00"},       {0.9, "00:00:00"},
        {59.99, "00:00:59"},   {60, "00:01:00"},
        {3600, "01:00:00"},    {3725.9, "01:02:05"},
        {35999.9, "09:59:59"}, {36000, "10:00:00"},
        {86399.5, "23:59:59"}, {86400.5, "24:00:00"},
        {359999, "99:59:59"},  {360000, "100:00:00"},
        {-0.5, "00:00:00"},    {-32400, "00:00:00"},
        {-86400, "00:00:00"},  {std::nan(""), "00:00:00"},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(FormatElapsed(Each.Seconds), Each.Shown) << Each.Seconds;
}

const Text Notice = testing::CrLfLines(testing::NoticeRows);

TEST(ShowNotice, NineRows) {
    testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    ShowNotice();
    EXPECT_EQ(testing::TakeStreamOutput(), Notice);
}

class ClosingReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
        testing::SetScriptedClock([this] { return ClockReading; });
    }
    // The clock function captures this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { testing::SetScriptedClock(nullptr); }

    // Runs FinishRun from StartTime to the clock reading Now; gives the exit status.
    int FinishAt(float Start, float Now) {
        Run.StartTime = Start;
        ClockReading = Now;
        return testing::EndStatusOf([&] { FinishRun(Run); });
    }

    RunState Run;
    float ClockReading = 0;
};

// Rounding comes before the split into fields: 59.5 seconds become 60, shown as 00:01:00. An end
// below the start has passed midnight and gains 86400: from 86399 to 1 is -86398 + 86400 = 2
// seconds.
TEST_F(ClosingReportTest, ReportsTheRunRoundedToTheNearestSecond) {
    struct Case {
        float Start;
        float Now;
        const char* Shown;
    };
    // Equal readings are a run of no time, not one of a whole day.
    const Case Cases[] = {
        {100, 100, "00:00:00"},     {100, 100.4f, "00:00:00"},  {100, 100.5f, "00:00:01"},
        {100, 159.5f, "00:01:00"},  {100, 3825.4f, "01:02:05"}, {100, 36099.4f, "09:59:59"},
        {100, 110, "00:00:10"},     {86399, 1, "00:00:02"},     {86390.5f, 0.5f, "00:00:10"},
        {50000, 49999, "23:59:59"},
    };
    for (const Case& Each : Cases) {
        EXPECT_EQ(FinishAt(Each.Start, Each.Now), 0);
        EXPECT_EQ(testing::TakeStreamOutput(),
                  Text("\r\n\r\nZANK took ") + Each.Shown + " to do whatever it did.\r\n" + Notice)
            << Each.Start << " to " << Each.Now;
    }
}

TEST_F(ClosingReportTest, EndsWithStatusOneAfterAFailureWasTaken) {
    Run.Trap.FailuresTaken = 1;
    EXPECT_EQ(FinishAt(0, 0), 1);
}

TEST_F(ClosingReportTest, TheReportRowHoldsFortyOneCharacters) {
    FinishAt(0, 0);
    const Text Console = testing::TakeStreamOutput();
    // The report opens with two line ends, four characters, so the row starts at index 4 and its
    // length is the distance to the next line end.
    EXPECT_EQ(Console.find("\r\n", 4) - 4, 41u);
}

} // namespace
} // namespace zank
