#pragma once

namespace zank {

// The usage text, held until a key is pressed or WaitSeconds have passed.
void ShowUsage();

} // namespace zank
