#include "services/system_calls.hpp"

namespace zank {

namespace {

void (*SignalAction)() = nullptr;

} // namespace

void SetSignalAction(void (*Action)()) {
    SignalAction = Action;
}

void ActOnRecordedSignals() {
    if (SignalAction)
        SignalAction();
}

} // namespace zank
