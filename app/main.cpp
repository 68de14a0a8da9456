#include <vector>

#include "app/driver.hpp"

int main(int argc, char** argv) {
    const std::vector<zank::Text> Arguments(argv + 1, argv + argc);
    return zank::RunProgram(Arguments);
}
