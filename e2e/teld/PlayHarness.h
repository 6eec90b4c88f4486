#pragma once
// What the end-to-end games of the automated player share: the turn engine's
// host over a folder, the plug-in loaded by absolute path as the main program
// loads it, and reports written with the line ends the server mails.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "client/document/AIPlugin.h"
#include "server/kernel/Game.h"
#include "server/turn/TurnEngine.h"

namespace teldplay {

using VORLAX_KERNEL::Game;

class EngineHost : public VORLAX_TURN::ITurnHost {
public:
    explicit EngineHost(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path DataFolder(const Game&) override { return m_folder; }
    std::filesystem::path PendingFolder(const Game&) override {
        std::filesystem::create_directories(m_folder / "pending");
        return m_folder / "pending";
    }
    void SendServerBroadcast(Game&, const std::string&, const std::string&) override {}
    void SendServerMessage(Game&, const std::string&, int) override {}
    void SendServerHypercast(Game&, const std::string&, int, int) override {}
    void Log(const Game&, const std::string&) override {}

private:
    std::filesystem::path m_folder;
};

// The plug-in, loaded by absolute path as the program does.
class Plugin {
public:
    Plugin() {
        m_handle = ::dlopen(TELD_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        m_factory = reinterpret_cast<AIPluginFactory>(::dlsym(m_handle, kAIPluginFactory));
        m_orderFactory = reinterpret_cast<AIOrderPluginFactory>(::dlsym(m_handle, kAIOrderFactory));
        m_seededFactory = reinterpret_cast<SeededFactoryFn>(::dlsym(m_handle, "TeldCreateSeededProcessor"));
    }
    ~Plugin() {
        if (m_handle) ::dlclose(m_handle);
    }
    AIPluginFactory Factory() const { return m_factory; }
    AIOrderPluginFactory OrderFactory() const { return m_orderFactory; }
    // A player whose chance the caller seeds: the same seed plays the same way.
    using SeededFactoryFn = IAIProcessor* (*)(uint32_t seed);
    SeededFactoryFn SeededFactory() const { return m_seededFactory; }
    std::string Error() const { return m_handle ? std::string() : ::dlerror(); }

private:
    void* m_handle = nullptr;
    AIPluginFactory m_factory = nullptr;
    AIOrderPluginFactory m_orderFactory = nullptr;
    SeededFactoryFn m_seededFactory = nullptr;
};

inline std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace teldplay
