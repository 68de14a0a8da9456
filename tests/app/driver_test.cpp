/*
 * Checks three steps on the typed arguments: joining them into one tail, telling a help request
 * from file names, and splitting a tail into the input and output names.
 */
#include "app/driver.hpp"

#include <gtest/gtest.h>

namespace zank {
namespace {

// Only the blanks ahead of the first name are dropped: a trailing blank and a leading tab stay.
TEST(CommandTail, JoinsArgumentsAndSkipsLeadingBlanks) {
    EXPECT_EQ(TypedTail({}), "");
    EXPECT_EQ(TypedTail({"  ", "tags.txt"}), "tags.txt");
    EXPECT_EQ(TypedTail({"tags.txt", "out.txt "}), "tags.txt out.txt ");
    EXPECT_EQ(TypedTail({"\ttags"}), "\ttags");
    // A CR is part of its argument, for the name rules to refuse: it does not end the tail.
    EXPECT_EQ(TypedTail({"ab\rcd", "ef"}), "ab\rcd ef");
}

TEST(HelpRequest, SwitchesAndTheWholeWordSlashH) {
    struct Case {
        const char* Tail;
        bool Help;
    };
    // H must stand as a whole word after the slash, so that a path such as /HOME/X/TAGS.TXT stays
    // a file name.
    const Case Cases[] = {
        {"", true},           {"-?", true},
        {"/?", true},         {"/H", true},
        {"-H", true},         {"-HELP", true},
        {"/?X", true},        {"/H  ", true},
        {"/H X", true},       {"/HOME/X/TAGS.TXT", false},
        {"TAGS.TXT", false},  {"-X", false},
        {"/TMP/TAGS", false}, {"H", false},
    };
    for (const Case& Each : Cases)
        EXPECT_EQ(IsHelpRequest(Each.Tail), Each.Help) << Each.Tail;
}

TEST(SplitNames, OneWordTwoWordsAndMore) {
    struct Case {
        const char* Typed;
        const char* Input;
        const char* Output;
    };
    // A single word gives the output name by changing its last character to 1: TAGS gives TAG1,
    // and TAGS.TX1 gives itself. Blanks separate the names, a tab does not, and a third word stays
    // in the output name.
    const Case Cases[] = {
        {"tags.txt", "tags.txt", "tags.tx1"},
        {"TAGS", "TAGS", "TAG1"},
        {"A", "A", "1"},
        {"TAGS.TX1", "TAGS.TX1", "TAGS.TX1"},
        {"in   out  ", "in", "out"},
        {"IN OUT EXTRA", "IN", "OUT EXTRA"},
        {"a\tb", "a\tb", "a\t1"},
    };
    for (const Case& Each : Cases) {
        RunState Run;
        SplitNames(Run, Each.Typed);
        EXPECT_EQ(Run.InputFileName, Each.Input) << Each.Typed;
        EXPECT_EQ(Run.OutputFileName, Each.Output) << Each.Typed;
        EXPECT_EQ(Run.InputName, UpperCase(Each.Input));
    }
}

} // namespace
} // namespace zank
