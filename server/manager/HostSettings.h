#pragma once
// The server host's settings that the games manager reads while it works.
// The host implements it (each getter takes a copy under the host's settings
// lock); the harness and the tests give fixed texts. Thread-safe.
#include <string>

namespace VORLAX_KERNEL {

class IHostSettings {
public:
    virtual ~IHostSettings() = default;
    // "GMAddress": the server's game-master address; "" when not set.
    virtual std::string GetGMAddress() const = 0;
    // "SMTPFrom": the address players send their orders to.
    virtual std::string GetServerMailAddress() const = 0;
    // "StatAddr": where statistics and game-start notices go.
    virtual std::string GetStatAddress() const = 0;
};

// Fixed settings, for the harness and the tests.
class FixedHostSettings final : public IHostSettings {
public:
    FixedHostSettings() = default;
    FixedHostSettings(std::string gm, std::string server, std::string stat)
        : m_gm(std::move(gm)), m_server(std::move(server)), m_stat(std::move(stat)) {}
    std::string GetGMAddress() const override { return m_gm; }
    std::string GetServerMailAddress() const override { return m_server; }
    std::string GetStatAddress() const override { return m_stat; }

private:
    std::string m_gm;
    std::string m_server;
    std::string m_stat;
};

}  // namespace VORLAX_KERNEL
