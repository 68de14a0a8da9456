/*
 * Starts the file service, then runs the driver on the arguments after the program name.
 */
#include <vector>

#include "app/driver.hpp"
#include "services/files.hpp"

int main(int argc, char** argv) {
    zank::StartFiles();
    const std::vector<zank::Text> Arguments(argv + 1, argv + argc);
    return zank::RunProgram(Arguments);
}
