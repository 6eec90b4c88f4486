// korbast: the headless game server. Runs the games of its root folder until
// SIGTERM or SIGINT, then stops every worker and saves the games.
// "korbast ctl COMMAND ..." asks the host running over the root for one of
// its operations and prints the answer.
#include <semaphore.h>

#include <QCoreApplication>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "server/host/ControlCommands.h"
#include "server/host/ControlSocket.h"
#include "server/host/KorbastHost.h"

namespace {
sem_t g_stop;
void OnSignal(int) { sem_post(&g_stop); }

int Usage() {
    std::cerr << "usage: korbast [--config FILE] [--root FOLDER]\n"
                 "       korbast ctl [--config FILE] [--root FOLDER] COMMAND ARGUMENTS...\n"
                 "commands:\n"
              << KORBAST_HOST::ControlCommands::Usage();
    return 2;
}

// The whole of a file the operator names; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    if (std::filesystem::file_size(path, ec) > KORBAST_HOST::ControlSocket::kMaxRequest / 2) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// korbast ctl: 0 accepted, 1 refused, 2 wrong use, 3 no host running.
int Control(const std::string& root, std::vector<std::string> words) {
    if (words.empty()) return Usage();
    const std::string& command = words[0];
    // Files are read here, as the operator names them; the host gets their
    // text, or for a new game the absolute paths of its files.
    // The file of "message GAME RACE FILE [TYPE]" and the last word of "set-info".
    const size_t file = command == "message" && (words.size() == 4 || words.size() == 5)  ? 3
                        : command == "set-info" && words.size() >= 3 && words.size() <= 5 ? words.size() - 1
                                                                                          : 0;
    if (file != 0) {
        std::string text;
        if (!ReadWholeFile(words[file], text)) {
            std::cerr << "korbast ctl: the file \"" << words[file] << "\" cannot be read\n";
            return 1;
        }
        words[file] = text;
    } else if ((command == "create" && (words.size() == 2 || words.size() == 3)) ||
               (command == "scenario" && words.size() == 2)) {
        for (size_t i = 1; i < words.size(); ++i) {
            std::string text;
            std::error_code ec;
            // A scenario may be larger than a request may carry: the host reads it itself.
            const bool readable = command == "scenario" ? std::filesystem::is_regular_file(words[i], ec) &&
                                                              std::ifstream(words[i], std::ios::binary).good()
                                                        : ReadWholeFile(words[i], text);
            if (!readable) {
                std::cerr << "korbast ctl: the file \"" << words[i] << "\" cannot be read\n";
                return 1;
            }
            words[i] = std::filesystem::absolute(words[i], ec).string();
        }
    }
    const std::string socket = KORBAST_HOST::ControlSocket::PathForRoot(root);
    KORBAST_HOST::SControlAnswer answer;
    const int result = KORBAST_HOST::ControlSocket::Send(socket, words, answer);
    if (result == 3) {
        std::cerr << "korbast ctl: no host is running over \"" << root << "\" (its control socket \"" << socket
                  << "\" does not answer: " << answer.text << ")\n";
        return 3;
    }
    if (result == 0) {
        std::cout << answer.text << std::flush;
        return 0;
    }
    std::cerr << "korbast ctl: " << answer.text << std::flush;
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string config, root;
    const bool control = argc > 1 && std::strcmp(argv[1], "ctl") == 0;
    std::vector<std::string> words;
    for (int i = control ? 2 : 1; i < argc; ++i) {
        if (words.empty() && std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            config = argv[++i];
        else if (words.empty() && std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            root = argv[++i];
        else if (control)
            words.emplace_back(argv[i]);
        else
            return Usage();
    }
    KORBAST_HOST::HostConfig settings;
    std::string why;
    const std::string path = config.empty() ? KORBAST_HOST::HostConfig::DefaultPath() : config;
    if ((!config.empty() || std::filesystem::exists(path)) && !settings.Load(path, &why)) {
        std::cerr << "korbast: " << why << "\n";
        return 1;
    }
    if (!root.empty()) settings.root = root;
    if (control) return Control(settings.root, std::move(words));
    // The stop signals are caught before the host starts serving: one that
    // came between its start and the handlers would end the process at once,
    // without its clean stop. One that comes during the start is kept, and
    // the start's own calls go on through it.
    sem_init(&g_stop, 0, 0);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    KORBAST_HOST::KorbastHost host(settings);
    if (!host.Start(why)) {
        std::cerr << "korbast: " << why << "\n";
        return 1;
    }
    while (sem_wait(&g_stop) != 0) {
    }
    host.Stop();
    return 0;
}
