#pragma once
// The rules of the chat settings panel without its window: switching the
// chat on and off, the days the history is kept, and the list of chat
// servers (new, clone, remove, remove all, and editing a server's name,
// address and port). Every change is written at once into the caller's
// records; servers are found by name, not by position. Renaming a server
// carries its accounts and superusers over to the new name.
//
// Threads: the caller's (the user-interface thread). The records are the
// caller's and must outlive the core.
#include <set>
#include <string>
#include <vector>

#include "transport/core/FileIntake.h"
#include "transport/core/TransportRecords.h"

namespace CHAT {

// Candidate names from a text: its trailing digits are a number that each
// step adds one to ("Server.1" gives "Server.2", "Main" gives "Main1", "17" gives "18"),
// by the transport's numbered names over the narrow server names.
class CServerNameCounter {
public:
    explicit CServerNameCounter(const std::string& text);
    const std::string& Candidate() const { return m_candidate; }
    void Step();

private:
    CUniqueName m_name;
    std::string m_candidate;
};

// The server names under which accounts or superusers are stored but which
// name no server of the list (the start-up warns of each), bytewise ordered.
std::set<std::string> UnknownChatServers(const S_TRANSPORT_CHAT& chat, const S_CHAT_SUPERUSERS& superusers);

class CChatSettingsCore {
public:
    CChatSettingsCore(S_TRANSPORT_CHAT* chat, S_CHAT_SUPERUSERS* superusers);

    void SetEnabled(bool on) { m_chat->EnableChatSystem = on ? 1 : 0; }
    void SetKeepHistory(bool on) { m_chat->UseChatHistoryLimit = on ? 1 : 0; }
    void SetDays(long days) { m_chat->HistoryLimit = int32_t(days); }

    // Which controls are enabled: the history box, the days and the server list.
    struct S_ENABLED {
        bool keepHistory = false;
        bool days = false;
        bool servers = false;
    };
    S_ENABLED Enabled() const;

    const S_CHAT_SERVER* Find(const std::string& name) const;
    bool Exists(const std::string& name) const { return Find(name) != nullptr; }

    // "Server.N" with the smallest free N, port 3668, no address; its name.
    std::string NewServer();
    // Copies of the named servers under the next free names; those names, in order.
    std::vector<std::string> Clone(const std::vector<std::string>& names);
    void Remove(const std::vector<std::string>& names);
    void RemoveAll();
    // The port: the number at the start of the text, 0 without one. The text shown for it.
    std::string SetPort(const std::vector<std::string>& names, const std::string& text);
    void SetAddress(const std::vector<std::string>& names, const std::string& text);
    // One server: the typed name unless another server has it (then nothing
    // changes and the result is empty). Several: the typed name counted on
    // for each ("Main1", "Main2" ...), a server already named as its
    // candidate keeping its name. The new names, in the given order.
    std::vector<std::string> Rename(const std::vector<std::string>& names, const std::string& typed);

    // Moves the accounts and superusers stored under one server name to another
    // (a list already there stays); the moved accounts take the new name.
    void ChangeServerForRaces(const std::string& from, const std::string& to);

private:
    void Sort();
    S_CHAT_SERVER* FindMutable(const std::string& name);

    S_TRANSPORT_CHAT* m_chat;
    S_CHAT_SUPERUSERS* m_superusers;
};

}  // namespace CHAT
