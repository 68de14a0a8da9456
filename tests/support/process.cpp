#include "support/process.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zank::testing {

TempDir::TempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "zank-test-XXXXXX").string();
    if (!mkdtemp(Pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Path = Pattern;
}

TempDir::~TempDir() {
    std::error_code Ignored;
    std::filesystem::permissions(Path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Path, Ignored);
}

void WriteFile(const std::string& Path, std::string_view Bytes) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
}

std::string ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

bool FileExists(const std::string& Path) {
    std::error_code Ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(Path, Ignored));
}

std::vector<std::string> EntriesOf(const std::string& Directory) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Directory))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

std::string CrLfLines(const std::vector<std::string>& Lines) {
    std::string Joined;
    for (const std::string& Line : Lines)
        Joined += Line + "\r\n";
    return Joined;
}

int StatusOf(int WaitStatus) {
    return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

void ExecZank(const std::vector<std::string>& Arguments) {
    std::vector<char*> Argv{const_cast<char*>(ZANK_BINARY)};
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    execv(ZANK_BINARY, Argv.data());
    _exit(127);
}

Outcome RunZank(const std::vector<std::string>& Arguments, const std::string& Directory,
                const std::string& InputPath) {
    TempDir Capture;
    const std::string OutputPath = Capture / "console";
    const pid_t Child = fork();
    if (Child == 0) {
        const int In = open(InputPath.c_str(), O_RDONLY);
        const int Out = open(OutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (In < 0 || Out < 0 || chdir(Directory.c_str()) != 0)
            _exit(127);
        dup2(In, 0);
        dup2(Out, 1);
        dup2(Out, 2);
        ExecZank(Arguments);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    Outcome Result;
    Result.Status = StatusOf(Status);
    Result.Output = ReadFile(OutputPath);
    return Result;
}

} // namespace zank::testing
