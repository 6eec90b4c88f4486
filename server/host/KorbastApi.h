#pragma once
// The public face of libkorbast.so for programs that host games in-process
// (the client's personal server) without linking the server: a plain C
// factory returns this interface. Every call may come from any thread.
#include <string>

namespace KORBAST_HOST {

class IKorbastHost {
public:
    virtual ~IKorbastHost() = default;

    // Brings the games manager and its workers up; false with the reason.
    virtual bool Start(std::string& error) = 0;
    // Stops every worker (bounded in time) and saves the open games.
    virtual void Stop() = 0;

    virtual bool QueueOutgoingMail(const std::string& subject, const std::string& filePath,
                                   const std::string& addresses, const std::string& codePage,
                                   const std::string& archiver) = 0;
    // Hands a received mail file (orders, messages, queries) to the games.
    virtual bool ProcessMailFile(const std::string& path, const std::string& sender) = 0;
    // Makes the next turn of a game now.
    virtual bool MakeTurn(const std::string& game, int& turn) = 0;
    virtual std::string GetGMAddress() const = 0;
    virtual std::string GetServerMailAddress() const = 0;
    virtual std::string GetStatAddress() const = 0;
    // Ports in use, 0 when not listening.
    virtual int DirectPort() const = 0;
    virtual int LocatorPort() const = 0;
};

}  // namespace KORBAST_HOST

// Creates a host over the settings file (empty: the default one); null with
// the reason in error (a buffer of errorSize bytes) when it cannot be read.
// The caller deletes the host with korbast_destroy_host.
extern "C" KORBAST_HOST::IKorbastHost* korbast_create_host(const char* iniPath, char* error, unsigned errorSize);
extern "C" void korbast_destroy_host(KORBAST_HOST::IKorbastHost* host);
