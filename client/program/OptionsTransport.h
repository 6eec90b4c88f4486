#pragma once
// The program's settings that belong to the transport: the default
// connection settings (profile section "Transport") and the chat superusers
// (a record of the accounts file, after the accounts), each behind its own
// lock. The options dialog reads and writes them in their archive form
// (IOptionsTransport); the transport gets the defaults once it runs and
// again whenever Apply changed them.
//
// Threads: every member may be called from any thread; the transport itself
// is called only by PassToTransport and UpdateConfig.
#include <QByteArray>
#include <QString>
#include <memory>

#include "client/chat/ChatIdentities.h"
#include "client/shell/options/OptionsLinks.h"

class CArchive;
class CProfile;
struct S_TRANSPORT_CHAT;
struct S_CHAT_SUPERUSERS;

class CProgramTransportSettings final : public IOptionsTransport {
public:
    static inline const QString kProfileSection = QStringLiteral("Transport");

    CProgramTransportSettings();
    ~CProgramTransportSettings() override;
    CProgramTransportSettings(const CProgramTransportSettings&) = delete;
    CProgramTransportSettings& operator=(const CProgramTransportSettings&) = delete;

    QByteArray GetDefaults() override;
    void SetDefaults(const QByteArray& defaults) override;
    QByteArray GetChatSuperusers() override;
    void SetChatSuperusers(const QByteArray& superusers) override;
    // Reads the bytes and hands them to the transport with the defaults' race
    // list; bytes that do not read back whole are refused (logged).
    void UpdateConfig(const QByteArray& defaults) override;

    // The defaults as the transport gets them at start.
    void PassToTransport();
    // Whether the defaults' folder channel asks after it saved a file; the
    // player's "do not show" turns it off for every game that uses them.
    bool AsksAfterSave();
    void StopAskingAfterSave();

    // The defaults in the profile.
    void LoadDefaults(CProfile& profile);
    void SaveDefaults(CProfile& profile);
    // Everything of the accounts file after the accounts: the superusers, the
    // chat window's chosen identities and, kept as read, anything after them.
    // A file without them leaves both empty; records that cannot be read are
    // left empty and their bytes are written back unchanged.
    void SerializeAccountsTail(CArchive& ar);

    // Copies of the chat settings of the defaults and of the superusers, each taken under its lock.
    void ChatSettings(S_TRANSPORT_CHAT& chat, S_CHAT_SUPERUSERS& superusers);
    // The chat window's chosen identity of each conversation (user-interface thread only).
    CHAT_IDENTITIES& ChatIdentities();

private:
    struct S_DATA;
    std::unique_ptr<S_DATA> m_data;
};
