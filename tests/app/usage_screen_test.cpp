/*
 * Runs ShowUsage against a virtual console and a clock that moves only when it is read, so the
 * length of the wait shows up as an exact number of clock readings. Each fixture test sets the
 * start time or the reading at which a key arrives, calls ShowUsage, then checks the readings, the
 * output or what PollKey still finds. One plain test checks the width of the rows, and the last
 * one swaps the keyboard for redirected input.
 */
#include "app/usage_screen.hpp"

#include "app/run.hpp"

#include <gtest/gtest.h>

#include "console/clock.hpp"
#include "console/console.hpp"
#include "support/console_texts.hpp"
#include "support/process.hpp"
#include "support/raised.hpp"
#include "support/scripted_clock.hpp"
#include "support/virtual_console.hpp"

namespace zank {
namespace {

const Text UsageRows = testing::CrLfLines(testing::UsageRows);

const Text Prompt = "\r\n" + testing::Prompt;

// A clock that advances by Step seconds at every reading, wraps at midnight, and can
// press a key at a given reading.
struct ScriptedClock {
    double Now = 0;
    double Step = 1;
    int Readings = 0;
    int KeyAtReading = 0; // 0: no key
    Text Key = "k";
};
float ReadScriptedClock(ScriptedClock& Clock) {
    ++Clock.Readings;
    // Since time passes only through readings, a wait that missed its deadline would loop forever;
    // this turns it into a failure.
    if (Clock.Readings > 1000)
        throw std::runtime_error("the wait does not end");
    const float Reading = static_cast<float>(Clock.Now);
    // The key arrives after this reading's value is fixed, so code that polls after the reading
    // can already find it.
    if (Clock.Readings == Clock.KeyAtReading)
        testing::QueueKey(Clock.Key);
    Clock.Now += Clock.Step;
    if (Clock.Now >= SecondsPerDay)
        Clock.Now -= SecondsPerDay;
    return Reading;
}

class UsageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::StartVirtualConsole(OutputMode::Stream, InputMode::Keyboard);
        testing::SetScriptedClock([this] { return ReadScriptedClock(Clock); });
    }
    // The installed lambda holds this fixture's address, so it must go before the fixture does.
    void TearDown() override { testing::SetScriptedClock(nullptr); }

    ScriptedClock Clock;
};

TEST_F(UsageTest, RowsAndPromptByteForByte) {
    Clock.KeyAtReading = 2;
    ShowUsage(WaitSeconds);
    EXPECT_EQ(testing::TakeStreamOutput(), Text(UsageRows) + Prompt);
}

TEST(UsageRows, NoneIsLongerThanARow) {
    const TextView Rows = UsageRows;
    std::size_t Start = 0;
    for (std::size_t End; (End = Rows.find("\r\n", Start)) != TextView::npos; Start = End + 2)
        EXPECT_LE(End - Start, 80u) << Rows.substr(Start, End - Start);
}

TEST_F(UsageTest, WithNoKeyTheWaitEndsAtTheDeadline) {
    Clock.Now = 100;
    ShowUsage(WaitSeconds);
    // One reading for the deadline (100), then the wait tests at 101 to 110.
    EXPECT_EQ(Clock.Readings, 11);
}

TEST_F(UsageTest, KeysTypedAheadAreDiscardedAndDoNotEndTheWait) {
    testing::QueueKey("a");
    testing::QueueKey("\x1bOP"); // F1
    testing::QueueKey("\r");
    ShowUsage(WaitSeconds);
    EXPECT_EQ(Clock.Readings, 11);
    EXPECT_EQ(PollKey(), "");
}

TEST_F(UsageTest, AKeyEndsTheWaitAndIsConsumed) {
    Clock.KeyAtReading = 4;
    ShowUsage(WaitSeconds);
    // The readings are 0 for the deadline, then 1, 2 and 3; the key queued during the fourth is
    // found without a fifth.
    EXPECT_EQ(Clock.Readings, 4);
    EXPECT_EQ(PollKey(), "");
}

TEST_F(UsageTest, AKeyWithoutACharacterEndsTheWaitInOnePoll) {
    Clock.Key = "\x1bOP"; // F1
    Clock.KeyAtReading = 3;
    ShowUsage(WaitSeconds);
    EXPECT_EQ(Clock.Readings, 3);
    EXPECT_EQ(PollKey(), "");
}

TEST_F(UsageTest, AKeyPressedAsTheTimeRunsOutStaysWaiting) {
    Clock.Now = 100;
    Clock.KeyAtReading = 11; // the reading of 110
    ShowUsage(WaitSeconds);
    EXPECT_EQ(Clock.Readings, 11);
    // The reading of 110 meets the deadline before another poll, so the key is left for the next
    // reader.
    EXPECT_EQ(PollKey(), "k");
}

TEST_F(UsageTest, AWaitAcrossMidnightStillEnds) {
    // Starting at 86390 puts the deadline at 86400, a value the clock never returns: after 86399
    // it reads 0.
    struct Case {
        double Start;
        int Readings;
    };
    // Deadlines of 86405 and 86409.5 are met after midnight at 5 and 9.5.
    const Case Cases[] = {{86395, 11}, {86399.5, 11}, {86390, 11}};
    for (const Case& Each : Cases) {
        // The installed clock reads this same member, so assigning a fresh one restarts the count
        // for each case.
        Clock = ScriptedClock{};
        Clock.Now = Each.Start;
        ShowUsage(WaitSeconds);
        EXPECT_EQ(Clock.Readings, Each.Readings) << Each.Start;
    }
}

TEST_F(UsageTest, TheEndOfRedirectedInputEndsTheRunBeforeThePrompt) {
    testing::StartVirtualConsole(OutputMode::Stream, InputMode::Stream);
    testing::QueueInput("typed ahead");
    EXPECT_EQ(testing::EndStatusOf([] { ShowUsage(WaitSeconds); }), 0);
    EXPECT_EQ(testing::TakeStreamOutput(), UsageRows);
}

} // namespace
} // namespace zank
