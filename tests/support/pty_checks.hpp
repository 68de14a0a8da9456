#pragma once

// How every run on a pseudo-terminal is checked at its end: its status, the terminal's mode
// that it leaves, and what it sent, read by the screen interpreter.
#include <gtest/gtest.h>
#include <optional>
#include <source_location>
#include <string>
#include <termios.h>
#include <vector>

#include "support/pty.hpp"

namespace zank::testing {

// What a run must end with.
struct RunEnd {
    int Status = 0;
    int TimeoutMs = 30000; // then the child is killed
    // The terminal's mode at the end; unless given, the one that the run found.
    std::optional<termios> Mode = std::nullopt;
};

struct EndedRun {
    PtyOutcome Outcome;
    ScreenImage Screen; // on the session's screen, from the row where its cursor stood
};

// Waits for the session's child to end and checks it against Expected; the screen shows only
// what the interpreter knows, and only what the session's TERM has. A failure names the
// caller's line.
inline EndedRun FinishRun(PtySession& Session, const RunEnd& Expected = {},
                          std::source_location Where = std::source_location::current()) {
    const ::testing::ScopedTrace Trace(Where.file_name(), static_cast<int>(Where.line()),
                                       "the run's end");
    EndedRun Run;
    Run.Outcome = Session.Finish(Expected.TimeoutMs);
    EXPECT_EQ(Run.Outcome.Status, Expected.Status);
    EXPECT_TRUE(SameMode(Run.Outcome.After, Expected.Mode.value_or(Run.Outcome.Before)))
        << "the terminal's mode at the end";
    Run.Screen = InterpretSession(Session);
    EXPECT_EQ(Run.Screen.Faults, std::vector<std::string>{});
    return Run;
}

// The last Count rows of the window, a 25-row screen's first 24, from the top down.
inline std::vector<std::string> LastRows(const ScreenImage& Screen, int Count) {
    std::vector<std::string> Rows;
    for (int Row = 24 - Count + 1; Row <= 24; ++Row)
        Rows.push_back(Screen.RowText(Row));
    return Rows;
}

} // namespace zank::testing
