// tromlet: runs the program named by its arguments with this process's
// standard handles, at idle priority, and waits for it.
#include <sstream>

#include "launcher/Launcher.h"

int main(int argc, char* argv[]) {
    std::ostringstream message;
    const int code = LAUNCHER::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), message);
    if (!message.str().empty()) LAUNCHER::ShowMessage(message.str());
    return code;
}
