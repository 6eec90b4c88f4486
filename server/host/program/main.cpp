// korbast: the headless game server. Runs the games of its root folder until
// SIGTERM or SIGINT, then stops every worker and saves the games.
#include <semaphore.h>

#include <QCoreApplication>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "server/host/KorbastHost.h"

namespace {
sem_t g_stop;
void OnSignal(int) { sem_post(&g_stop); }

int Usage() {
    std::cerr << "usage: korbast [--config FILE] [--root FOLDER]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string config, root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc)
            config = argv[++i];
        else if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc)
            root = argv[++i];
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
    KORBAST_HOST::KorbastHost host(settings);
    if (!host.Start(why)) {
        std::cerr << "korbast: " << why << "\n";
        return 1;
    }
    sem_init(&g_stop, 0, 0);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    while (sem_wait(&g_stop) != 0) {
    }
    host.Stop();
    return 0;
}
