#pragma once

namespace zank {

// The usage text, held until a key is pressed or WaitSeconds have passed. When a redirected
// standard input runs out meanwhile, the run ends at once with status 0.
void ShowUsage(int WaitSeconds);
// The usage text alone: what --help prints.
void PrintUsageText();

} // namespace zank
