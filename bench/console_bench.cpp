// Progress fields rewritten in place, as a run over a 25,000-line tag file does, through the
// console in stream mode (to a file) and in screen mode (to a pseudo-terminal being read).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "console/console.hpp"
#include "sort/status_row.hpp"

namespace {

// Shared evenly by the four cases below, 150,000 rewrites each.
constexpr int Rewrites = 600'000;

// One rewrite: a cursor move and a print, cycling through a line counter and status fields.
void RewriteFields() {
    zank::PrintLine("");
    zank::PrintText("Reading TAGS.TXT");
    // Read after the label is printed, so the counter is rewritten just behind it.
    const int CounterColumn = zank::CursorColumn();
    const zank::Text Keys[] = {"ABOUT", "WHEN ", "THE  ", "... Y", "ZEBRA"};
    const zank::Text Tags[] = {"about time this program got sorted", "when in doubt, sort",
                               "the quick brown fox jumps over", "... you know it"};
    for (int Rewrite = 0; Rewrite < Rewrites; ++Rewrite) {
        switch (Rewrite % 4) {
        case 0:
            zank::MoveToColumn(CounterColumn);
            // Runs from 0 to 24999, one number per line of the imagined file; this case comes up
            // every fourth rewrite, so each number is written six times.
            zank::PrintNumber(Rewrite / 24);
            break;
        case 1:
            zank::MoveToColumn(zank::KeyColumn);
            // Dividing by 4 first moves on one key per round of four cases, so successive writes
            // to this field differ. The tags below work the same way.
            zank::PrintText(Keys[Rewrite / 4 % 5]);
            break;
        case 2:
            zank::MoveToColumn(zank::RunKeyColumn);
            zank::PrintNumber(Rewrite % 1200);
            break;
        default:
            zank::MoveToColumn(zank::SwapColumn);
            zank::PrintText(Tags[Rewrite / 4 % 4]);
            break;
        }
    }
    zank::PrintLine("");
    // Flushed within the timed span, so output still held by the console is paid for in the
    // result.
    zank::FlushConsole();
}

double Seconds(std::chrono::steady_clock::duration Span) {
    return std::chrono::duration<double>(Span).count();
}

void Report(const char* Mode, double Elapsed, long long Bytes) {
    // Two calls per rewrite, the move and the print; the few calls around the loop are left out.
    const long long Calls = 2LL * Rewrites;
    std::printf("%-7s %d rewrites, %lld calls in %.3f s: %.0f calls/s, %lld bytes sent\n", Mode,
                Rewrites, Calls, Elapsed, Calls / Elapsed, Bytes);
}

void StreamMode() {
    char Name[] = "/tmp/zank-bench-XXXXXX";
    const int File = mkstemp(Name);
    if (File < 0)
        std::exit(1);
    // The clock starts after this call, so the console's setup is not timed.
    zank::StartConsoleOn(zank::OutputMode::Stream, zank::InputMode::Stream, File, File);
    const auto Start = std::chrono::steady_clock::now();
    RewriteFields();
    const double Elapsed = Seconds(std::chrono::steady_clock::now() - Start);
    // The file began empty, so its size is the number of bytes the console sent.
    struct stat Status {};
    fstat(File, &Status);
    Report("stream", Elapsed, Status.st_size);
    close(File);
    unlink(Name);
}

void ScreenMode() {
    // Set before the console starts, so the result doesn't depend on the terminal the benchmark is
    // launched from.
    setenv("TERM", "xterm", 1);
    int Master = -1;
    int Slave = -1;
    winsize Size{};
    Size.ws_row = 24;
    Size.ws_col = 80;
    if (openpty(&Master, &Slave, nullptr, nullptr, &Size) != 0)
        std::exit(1);
    // Both are shared with the reader thread, hence atomic.
    std::atomic<long long> Received{0};
    std::atomic<bool> Done{false};
    // Plays the terminal's part: it must keep draining the master side, or the pseudo-terminal's
    // buffer would fill and block the console's writes.
    std::thread Reader([&] {
        char Block[65536];
        pollfd Readable{Master, POLLIN, 0};
        // After Done the loop goes on while bytes are still readable, so the tail of the output is
        // counted.
        while (!Done || poll(&Readable, 1, 0) > 0) {
            // The 10 millisecond limit lets the loop look at Done again when nothing arrives.
            if (poll(&Readable, 1, 10) <= 0)
                continue;
            const ssize_t Count = read(Master, Block, sizeof Block);
            // A terminal answers the questions where its cursor stands (on its last row) and
            // what it is.
            const bool Asked = Count > 0 && std::string_view(Block, Count).find("\x1b[6n") !=
                                                std::string_view::npos;
            // Row 24 agrees with the window size set above.
            const std::string_view Answers = "\x1b[24;1R\x1b[?62;22c";
            if (Asked && write(Master, Answers.data(), Answers.size()) !=
                             static_cast<ssize_t>(Answers.size()))
                return;
            if (Count > 0)
                Received += Count;
        }
    });
    // The reader is already running, so a question asked during the start finds an answer.
    zank::StartConsoleOn(zank::OutputMode::Screen, zank::InputMode::Keyboard, Slave, Slave);
    const auto Start = std::chrono::steady_clock::now();
    RewriteFields();
    const double Elapsed = Seconds(std::chrono::steady_clock::now() - Start);
    // Gives the reader time to take the last bytes before it is told to stop; Elapsed is already
    // fixed, so this pause is not measured.
    usleep(100'000);
    Done = true;
    Reader.join();
    Report("screen", Elapsed, Received.load());
    // Moves the console off the pseudo-terminal before both ends are closed, so it doesn't keep a
    // descriptor that is no longer open.
    zank::StartConsoleOn(zank::OutputMode::Stream, zank::InputMode::Stream, -1, -1);
    close(Master);
    close(Slave);
}

} // namespace

int main() {
    StreamMode();
    ScreenMode();
}
