/*
 * Hands the arguments after the program name to HarnessApp and returns its result.
 */
#include <iostream>
#include <string>
#include <vector>

#include "server/manager/tools/HarnessApp.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return VORLAX_KERNEL::HarnessApp().Run(args, std::cout, std::cerr);
}
