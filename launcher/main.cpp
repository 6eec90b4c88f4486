// tromlet: runs the program named by its arguments with this process's
// standard handles, at idle priority, and waits for it.
#include <iostream>

#include "launcher/Launcher.h"

int main(int argc, char* argv[]) {
    return LAUNCHER::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), std::cerr);
}
