// Whole runs of zank on a generated 25,000-line tag file, standard output to a file, beside
// LC_ALL=C sort -f -u of the same file in the same run.
//
//   build/bench/whole_run_bench [path to zank] [runs]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tag_generator.hpp"

namespace {

struct Timing {
    double Seconds = 0;
    long PeakKilobytes = 0;
    int Status = -1;
};

// Runs Program with standard input from /dev/null and standard output to OutputPath.
Timing RunOnce(const std::vector<std::string>& Command, const std::string& Directory,
               const std::string& OutputPath, bool PlainLocale) {
    const auto Started = std::chrono::steady_clock::now();
    const pid_t Child = fork();
    if (Child == 0) {
        const int In = open("/dev/null", O_RDONLY);
        const int Out = open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || chdir(Directory.c_str()) != 0)
            _exit(127);
        dup2(In, 0);
        dup2(Out, 1);
        if (PlainLocale)
            setenv("LC_ALL", "C", 1);
        std::vector<char*> Argv;
        for (const std::string& Word : Command)
            Argv.push_back(const_cast<char*>(Word.c_str()));
        Argv.push_back(nullptr);
        execvp(Argv[0], Argv.data());
        _exit(127);
    }
    int Status = 0;
    rusage Usage{};
    wait4(Child, &Status, 0, &Usage);
    Timing Result;
    Result.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    Result.PeakKilobytes = Usage.ru_maxrss;
    Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    return Result;
}

struct Summary {
    double Median = 0;
    double Fastest = 0;
    long PeakKilobytes = 0;
    int Status = 0;
};

Summary Measure(const std::vector<std::string>& Command, const std::string& Directory,
                const std::string& OutputPath, bool PlainLocale, int Runs) {
    std::vector<double> Seconds;
    Summary Result;
    for (int Run = 0; Run < Runs; ++Run) {
        const Timing Once = RunOnce(Command, Directory, OutputPath, PlainLocale);
        Seconds.push_back(Once.Seconds);
        Result.PeakKilobytes = std::max(Result.PeakKilobytes, Once.PeakKilobytes);
        Result.Status = std::max(Result.Status, Once.Status);
    }
    std::sort(Seconds.begin(), Seconds.end());
    Result.Median = Seconds[Seconds.size() / 2];
    Result.Fastest = Seconds.front();
    return Result;
}

std::string ReadAll(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// Keys as the indexing pass forms them: five bytes after an optional "... ", upper-cased.
void DescribeKeys(const std::string& File) {
    std::map<std::string, int> Keys;
    std::size_t Start = 0;
    while (Start < File.size()) {
        const std::size_t End = File.find("\r\n", Start);
        std::string Line = File.substr(Start, End - Start);
        Start = End + 2;
        std::string Key = Line.rfind("... ", 0) == 0 ? Line.substr(4, 5) : Line.substr(0, 5);
        Key.resize(5, ' ');
        for (char& Byte : Key)
            if (Byte >= 'a' && Byte <= 'z')
                Byte = static_cast<char>(Byte - 32);
        ++Keys[Key];
    }
    int Largest = 0;
    int Shared = 0;
    for (const auto& [Key, Count] : Keys) {
        Largest = std::max(Largest, Count);
        Shared += Count > 1 ? Count : 0;
    }
    std::printf("keys: %zu distinct, %d lines share a key, largest run %d lines\n", Keys.size(),
                Shared, Largest);
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::string Zank =
        argc > 1 ? argv[1] : (fs::absolute(argv[0]).parent_path().parent_path() / "zank").string();
    const int Runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string Directory =
        (fs::temp_directory_path() / ("zank-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(Directory);

    const std::string TagFile = zank::bench::MakeTagFile(25000);
    std::ofstream(Directory + "/tags.txt", std::ios::binary) << TagFile;
    std::printf("tag file: 25000 lines, %zu bytes\n", TagFile.size());
    DescribeKeys(TagFile);

    const Summary OfZank =
        Measure({Zank, "tags.txt"}, Directory, Directory + "/console.txt", false, Runs);
    const Summary OfSort =
        Measure({"sort", "-f", "-u", "tags.txt"}, Directory, Directory + "/sorted.txt", true, Runs);
    const std::string Written = ReadAll(Directory + "/tags.tx1");
    const std::string Sorted = ReadAll(Directory + "/sorted.txt");
    std::printf("zank wrote %zu records; sort -f -u wrote %zu lines\n\n", Written.size() / 82,
                static_cast<std::size_t>(std::count(Sorted.begin(), Sorted.end(), '\n')));

    std::printf("%-26s %12s %12s %14s %7s\n", "command (stdout to a file)", "median s", "fastest s",
                "peak RSS KB", "status");
    std::printf("%-26s %12.4f %12.4f %14ld %7d\n", "zank tags.txt", OfZank.Median, OfZank.Fastest,
                OfZank.PeakKilobytes, OfZank.Status);
    std::printf("%-26s %12.4f %12.4f %14ld %7d\n", "LC_ALL=C sort -f -u", OfSort.Median,
                OfSort.Fastest, OfSort.PeakKilobytes, OfSort.Status);
    std::printf("\nwall time zank / sort (medians): %.2f; %d runs each\n",
                OfZank.Median / OfSort.Median, Runs);
    fs::remove_all(Directory);
    return OfZank.Status == 0 && OfSort.Status == 0 ? 0 : 1;
}
