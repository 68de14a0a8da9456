// Provisional console: stream mode and a cursor-only screen, enough for the phases to run.
#include "services/console.hpp"

#include <chrono>
#include <ctime>
#include <deque>
#include <thread>
#include <unistd.h>

namespace zank {

namespace {

struct ConsoleState {
    OutputMode Output = OutputMode::Stream;
    InputMode Input = InputMode::Stream;
    bool Virtual = false;
    int StreamColumn = 1;
    int Row = WindowRows;
    int Column = 1;
    Text Pending;
    std::deque<Text> Keys;
    Text InputBytes;
    float (*Clock)() = nullptr;
};

ConsoleState Console;

void WriteOut() {
    if (Console.Virtual || Console.Pending.empty())
        return;
    (void)!write(1, Console.Pending.data(), Console.Pending.size());
    Console.Pending.clear();
}

void StreamByte(unsigned char Byte) {
    if (Byte == 10 || Byte == 13) {
        Console.Pending += "\r\n";
        Console.StreamColumn = 1;
        return;
    }
    Console.Pending += static_cast<char>(Byte);
    if (Byte == 9)
        Console.StreamColumn = (Console.StreamColumn - 1) / 8 * 8 + 9;
    else if (Byte == 11 || Byte == 12)
        Console.StreamColumn = 1;
    else
        ++Console.StreamColumn;
}

void LineEnd() {
    if (Console.Output == OutputMode::Stream) {
        StreamByte(13);
        return;
    }
    Console.Pending += "\r\n";
    Console.Column = 1;
}

void WriteCharacters(TextView s) {
    for (unsigned char Byte : s) {
        if (Console.Output == OutputMode::Stream) {
            StreamByte(Byte);
            continue;
        }
        if (Byte == 10 || Byte == 13) {
            LineEnd();
            continue;
        }
        if (Console.Column == ScreenWidth + 1)
            LineEnd();
        Console.Pending += static_cast<char>(Byte >= 32 && Byte < 127 ? Byte : '?');
        ++Console.Column;
    }
}

void Fit(std::size_t Length) {
    const int Column = Console.Output == OutputMode::Stream ? Console.StreamColumn : Console.Column;
    if (Column != 1 && static_cast<int>(Length) > ScreenWidth - Column + 1)
        LineEnd();
}

} // namespace

void PrintText(TextView s) {
    if (s.empty())
        return;
    Fit(s.size());
    WriteCharacters(s);
}

void PrintLine(TextView s) {
    PrintText(s);
    LineEnd();
}

void PrintNumber(int v) {
    PrintText(NumberText(v) + " ");
}

int CursorColumn() {
    return Console.Column == ScreenWidth + 1 ? 1 : Console.Column;
}

void MoveToColumn(int Column) {
    if (Column < 1 || Column > ScreenWidth)
        Raise(5);
    if (Console.Output == OutputMode::Screen)
        Console.Pending += "\x1b[" + std::to_string(Column) + "G";
    Console.Column = Column;
}

Text PollKey() {
    if (Console.Input == InputMode::Keyboard) {
        if (Console.Keys.empty())
            return Text();
        Text Key = Console.Keys.front();
        Console.Keys.pop_front();
        return Key;
    }
    if (Console.Virtual) {
        if (Console.InputBytes.empty())
            throw ProcessEnd{0};
        Text Byte = Console.InputBytes.substr(0, 1);
        Console.InputBytes.erase(0, 1);
        return Byte;
    }
    FlushConsole();
    char Byte;
    if (read(0, &Byte, 1) != 1)
        throw ProcessEnd{0};
    return Text(1, Byte);
}

float ClockSeconds() {
    if (Console.Clock)
        return Console.Clock();
    const auto Now = std::chrono::system_clock::now();
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Now);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    const auto Hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(Now.time_since_epoch()).count() %
        1000 / 10;
    const double Total =
        (((Local.tm_hour * 60.0 + Local.tm_min) * 60 + Local.tm_sec) * 100 + Hundredths) / 100;
    return static_cast<float>(Total);
}

void StartConsole() {
    Console = ConsoleState{};
    Console.Output = isatty(1) ? OutputMode::Screen : OutputMode::Stream;
    Console.Input = isatty(0) ? InputMode::Keyboard : InputMode::Stream;
}

void FlushConsole() {
    WriteOut();
}

OutputMode ConsoleOutputMode() {
    return Console.Output;
}
InputMode ConsoleInputMode() {
    return Console.Input;
}

void PauseBriefly(int Milliseconds) {
    FlushConsole();
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

void WaitForKey() {
    while (PollKey().empty())
        PauseBriefly(10);
}

void StartVirtualConsole(OutputMode Output, InputMode Input) {
    Console = ConsoleState{};
    Console.Output = Output;
    Console.Input = Input;
    Console.Virtual = true;
}

Text TakeStreamOutput() {
    Text Taken;
    Taken.swap(Console.Pending);
    return Taken;
}

Text ScreenRowText(int) {
    return Text(ScreenWidth, ' ');
}

int CursorRow() {
    return Console.Row;
}

void SetClockSource(float (*Source)()) {
    Console.Clock = Source;
}

void QueueKey(TextView KeyText) {
    Console.Keys.emplace_back(KeyText);
}

void QueueInput(TextView Bytes) {
    Console.InputBytes.append(Bytes);
}

} // namespace zank
