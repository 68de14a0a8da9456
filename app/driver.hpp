#pragma once

#include <vector>

#include "app/run.hpp"

namespace zank {

// The two long options, each the whole first word of the command line as typed; any other
// word that begins with "--" is a file name.
enum class LongOption { None, Help, Version };
LongOption LongOptionOf(const std::vector<Text>& Arguments);

// The whole process: console, driver, and every way the run can end. Returns the exit status.
int RunProgram(const std::vector<Text>& Arguments);
// The run's steps from the start time to the closing report; never returns normally. Option is
// LongOptionOf(Arguments).
[[noreturn]] void ProgramDriver(RunState& Run, const std::vector<Text>& Arguments,
                                LongOption Option);

// The arguments joined with single blanks; leading blanks skipped; letter case as typed;
// trailing blanks kept. A control byte such as a CR stays in its name, which the name rules
// then refuse: an argument is not a line that a CR ends.
Text TypedTail(const std::vector<Text>& Arguments);
bool IsHelpRequest(TextView CommandTail);
// Drops trailing blanks and splits the tail into the tag file's and the output file's names
// as typed, for the file service, and the tag file's name upper-cased, for the console.
void SplitNames(RunState& Run, TextView Typed);

} // namespace zank
