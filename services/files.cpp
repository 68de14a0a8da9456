#include "services/files.hpp"

namespace zank {

void OpenFile(TextView, int, FileMode) {}
void CloseFiles(std::initializer_list<int>) {}
Text ReadLine(int, std::int32_t& Consumed) {
    Consumed = 0;
    Raise(62);
}
Text ReadLine(int Channel) {
    std::int32_t Consumed = 0;
    return ReadLine(Channel, Consumed);
}
bool AtEnd(int) {
    return true;
}
void ReadAt(int, std::int32_t, Text&) {}
Text ReadLineAt(int, std::int32_t, int) {
    return Text();
}
void WriteLine(int, TextView) {}

} // namespace zank
