#pragma once

namespace zank {

// The usage text, held until a key is pressed or WaitSeconds have passed.
void ShowUsage();
// The usage text alone: what --help prints.
void PrintUsageText();

} // namespace zank
