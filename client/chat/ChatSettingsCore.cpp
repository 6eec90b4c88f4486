/*
 * Carries out the edits of the chat settings directly on the caller's transport and superuser
 * records, with no copy to commit or cancel. Servers are addressed by their Signature, which
 * NewServer, Clone and Rename keep unique by testing Exists before they assign one. Accounts and
 * superusers hang on the same name in separate maps, so a rename has to carry them along through
 * ChangeServerForRaces. UnknownChatServers finds the entries of those maps whose server is not in
 * the list.
 */
#include "client/chat/ChatSettingsCore.h"

#include <algorithm>
#include <cctype>

namespace CHAT {

// m_candidate is built from m_name, so m_name must be declared first in the class. The candidate
// is held in the local 8-bit encoding, so that it compares directly with a Signature.
CServerNameCounter::CServerNameCounter(const std::string& text)
    : m_name(QString::fromLocal8Bit(text.data(), qsizetype(text.size()))),
      m_candidate(m_name.Current().toLocal8Bit().toStdString()) {}

void CServerNameCounter::Step() { m_candidate = m_name.Next().toLocal8Bit().toStdString(); }

// Both objects stay with the caller and must outlive the core. The superusers may be null, the
// chat settings may not.
CChatSettingsCore::CChatSettingsCore(S_TRANSPORT_CHAT* chat, S_CHAT_SUPERUSERS* superusers)
    : m_chat(chat), m_superusers(superusers) {}

CChatSettingsCore::S_ENABLED CChatSettingsCore::Enabled() const {
    S_ENABLED e;
    if (!m_chat->EnableChatSystem) return e;
    e.keepHistory = true;
    e.servers = true;
    // The days field needs both the chat system and the history limit switched on.
    e.days = m_chat->UseChatHistoryLimit != 0;
    return e;
}

// The pointer leads into the server list, so adding, erasing or sorting makes it stale or lets it
// show another server. Callers finish with it before they do any of these.
const S_CHAT_SERVER* CChatSettingsCore::Find(const std::string& name) const {
    for (const S_CHAT_SERVER& s : m_chat->Servers)
        if (s.Signature == name) return &s;
    return nullptr;
}

S_CHAT_SERVER* CChatSettingsCore::FindMutable(const std::string& name) {
    return const_cast<S_CHAT_SERVER*>(Find(name));
}

void CChatSettingsCore::Sort() { std::sort(m_chat->Servers.begin(), m_chat->Servers.end()); }

std::string CChatSettingsCore::NewServer() {
    std::string name;
    // Takes the lowest free number: with Server.1 and Server.3 present, the new one is Server.2.
    for (int n = 1;; ++n) {
        name = "Server." + std::to_string(n);
        if (!Exists(name)) break;
    }
    S_CHAT_SERVER server;
    server.Signature = name;
    server.Port = 3668;
    m_chat->Servers.push_back(server);
    Sort();
    return name;
}

// Copies the server records only, not their accounts or superusers. Unknown names are skipped, and
// the new names come back in the order of the request, not in list order.
std::vector<std::string> CChatSettingsCore::Clone(const std::vector<std::string>& names) {
    std::vector<std::string> made;
    for (const std::string& name : names) {
        const S_CHAT_SERVER* original = Find(name);
        if (!original) continue;
        CServerNameCounter counter(name);
        while (Exists(counter.Candidate())) counter.Step();
        S_CHAT_SERVER copy = *original;
        copy.Signature = counter.Candidate();
        // Added at once, so that Exists already sees this name when the next clone looks for a
        // free one.
        m_chat->Servers.push_back(copy);
        made.push_back(copy.Signature);
    }
    Sort();
    return made;
}

void CChatSettingsCore::Remove(const std::vector<std::string>& names) {
    // The accounts and superusers of a removed server stay: a server given its name again finds them.
    for (const std::string& name : names)
        m_chat->Servers.erase(std::remove_if(m_chat->Servers.begin(), m_chat->Servers.end(),
                                             [&](const S_CHAT_SERVER& s) { return s.Signature == name; }),
                              m_chat->Servers.end());
}

// Accounts and superusers stay here too, and UnknownChatServers then reports each of their
// servers.
void CChatSettingsCore::RemoveAll() { m_chat->Servers.clear(); }

// Reads leading digits after blanks and returns the number as stored, so the caller can show what
// was understood: " 80x" gives "80", and "abc" or an empty text gives "0".
std::string CChatSettingsCore::SetPort(const std::vector<std::string>& names, const std::string& text) {
    unsigned long long value = 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + unsigned(text[i] - '0');
        // Capping at each digit keeps the sum far below the 64-bit limit however long the text is,
        // and lets the value fit the 32-bit port.
        if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
    }
    for (const std::string& name : names)
        if (S_CHAT_SERVER* s = FindMutable(name)) s->Port = uint32_t(value);
    return std::to_string(uint32_t(value));
}

void CChatSettingsCore::SetAddress(const std::vector<std::string>& names, const std::string& text) {
    for (const std::string& name : names)
        if (S_CHAT_SERVER* s = FindMutable(name)) s->Server = text;
    Sort();
}

// Returns the names the servers bear afterwards. A single server gets exactly the typed name or,
// if that is taken, even by itself, nothing changes and the result is empty. Several servers draw
// successive free names from a counter started with the typed text.
std::vector<std::string> CChatSettingsCore::Rename(const std::vector<std::string>& names, const std::string& typed) {
    std::vector<std::string> result;
    if (names.empty()) return result;
    if (names.size() == 1) {
        S_CHAT_SERVER* s = FindMutable(names[0]);
        if (!s || Exists(typed)) return result;
        ChangeServerForRaces(names[0], typed);
        s->Signature = typed;
        Sort();
        return {typed};
    }
    CServerNameCounter counter(typed);
    for (const std::string& name : names) {
        S_CHAT_SERVER* s = FindMutable(name);
        if (!s) continue;
        // Has to come before the search for a free name: the server's own name exists, so the loop
        // below would step past it and rename a server that already fits.
        if (counter.Candidate() == name) {
            result.push_back(name);
            continue;
        }
        while (Exists(counter.Candidate())) counter.Step();
        ChangeServerForRaces(name, counter.Candidate());
        s->Signature = counter.Candidate();
        result.push_back(s->Signature);
    }
    // Sorting waits until the loop is done, as s points into the list while names are assigned.
    Sort();
    return result;
}

void CChatSettingsCore::ChangeServerForRaces(const std::string& from, const std::string& to) {
    // Without this, equal names would lose their data: the target entry would be found present,
    // nothing would be moved, and the erase would then delete it.
    if (from == to) return;
    if (auto it = m_chat->Accounts.find(from); it != m_chat->Accounts.end()) {
        // Accounts already stored under the new name, such as those left by a removed server, take
        // precedence; the old name's list is then dropped by the erase.
        if (!m_chat->Accounts.count(to)) {
            std::list<S_CHAT_ACCOUNT> moved = it->second;
            // The accounts name their server too: a client made from them must speak for the new name.
            for (S_CHAT_ACCOUNT& a : moved) a.Signature = to;
            m_chat->Accounts.emplace(to, std::move(moved));
        }
        m_chat->Accounts.erase(from);
    }
    if (!m_superusers) return;
    if (auto it = m_superusers->Users.find(from); it != m_superusers->Users.end()) {
        // Same rule as for the accounts: an existing list under the new name is kept and not
        // merged.
        if (!m_superusers->Users.count(to)) {
            std::list<S_CHAT_RACE_BASE> moved = it->second;
            for (S_CHAT_RACE_BASE& u : moved) u.Signature = to;
            m_superusers->Users.emplace(to, std::move(moved));
        }
        m_superusers->Users.erase(from);
    }
}

// A name found in both maps is reported once, and the result is in alphabetical order because it
// is a set.
std::set<std::string> UnknownChatServers(const S_TRANSPORT_CHAT& chat, const S_CHAT_SUPERUSERS& superusers) {
    std::set<std::string> names;
    for (const S_CHAT_SERVER& server : chat.Servers) names.insert(server.Signature);
    std::set<std::string> unknown;
    for (const auto& [server, accounts] : chat.Accounts)
        if (!names.count(server)) unknown.insert(server);
    for (const auto& [server, users] : superusers.Users)
        if (!names.count(server)) unknown.insert(server);
    return unknown;
}

}  // namespace CHAT
