/*
 * Runs a chat settings panel on decoded copies of two byte records that belong to the caller.
 * Create decodes them and connects the panel's signals; from then on a change from the panel or
 * from the accounts dialog ends in WriteBack, which encodes the copies and calls the change
 * callback. Both byte arrays must outlive the hosted panel, since only their addresses are kept.
 */
#include "client/program/OptionsChatPanel.h"

#include <QPointer>

#include "client/chat/windows/ChatSettingsPanel.h"
#include "client/chat/windows/DefaultRaceForChat.h"
#include "client/program/RecordBytes.h"
#include "platform/Archive.h"
#include "platform/Profile.h"
#include "transport/core/TransportRecords.h"

namespace {

using ProgramRecords::ReadRecordBytes;
using ProgramRecords::RecordBytes;

// Owns the copies the panel edits; the panel's window goes first, so it
// never points at a record that is gone.
class CHostedChatPanel final : public IOptionsTransportPanel {
public:
    CHostedChatPanel(const CChatPanelFactory::GamesFn& games, QByteArray* defaults, QByteArray* superusers,
                     std::function<void()> changed)
        : m_games(games), m_defaults(defaults), m_superusersBytes(superusers), m_changed(std::move(changed)) {}
    // The parent widget may have deleted the panel already; the QPointer is then null and the
    // delete does nothing.
    ~CHostedChatPanel() override { delete m_panel.data(); }

    // False means a record did not decode or the panel's own Create failed; destroying this object
    // then also deletes a panel made so far.
    bool Create(QWidget* parent) {
        S_TRANSPORT_CONNECTION_MODE mode;
        if (!ReadRecordBytes(*m_defaults, mode)) return false;
        m_chat = mode.Chat;
        // Superusers that were never stored start empty.
        if (!m_superusersBytes->isEmpty() && !ReadRecordBytes(*m_superusersBytes, m_superusers)) return false;
        auto* panel = new CTRNChatCfg(parent);
        m_panel = panel;
        // The panel is also the context object, so both connections end with it.
        QObject::connect(panel, &CTRNChatCfg::configModified, panel, [this] { WriteBack(); });
        QObject::connect(panel, &CTRNChatCfg::chatAccounts, panel, [this] { EditAccounts(); });
        return panel->Create(parent, &m_chat, &m_superusers, CProfile::App());
    }
    QWidget* Widget() override { return m_panel.data(); }

private:
    // The defaults as they stand in the record now (the transport page may
    // have changed them), with this page's chat settings.
    void WriteBack() {
        S_TRANSPORT_CONNECTION_MODE mode;
        // An unreadable record stops everything: neither array is written and the callback is not
        // called.
        if (!ReadRecordBytes(*m_defaults, mode)) return;
        mode.Chat = m_chat;
        *m_defaults = RecordBytes(mode);
        *m_superusersBytes = RecordBytes(m_superusers);
        if (m_changed) m_changed();
    }

    void EditAccounts() {
        std::vector<std::string> signatures;
        for (const S_CHAT_SERVER& server : m_chat.Servers) signatures.push_back(server.Signature);
        CHAT::CDefaultRaceForChat dialog(m_chat.Accounts, m_superusers.Users, std::move(signatures),
                                         m_games ? m_games() : CHAT::OPEN_GAME_RACES{}, CProfile::App(),
                                         m_panel.data());
        dialog.setObjectName(QStringLiteral("chatAccounts"));
        if (dialog.exec() != QDialog::Accepted) return;
        m_chat.Accounts = dialog.Core().Accounts();
        m_superusers.Users = dialog.Core().Superusers();
        // The new accounts were set here, not by the panel, so they are stored without waiting for
        // its signal.
        WriteBack();
    }

    CChatPanelFactory::GamesFn m_games;
    QByteArray* m_defaults;
    QByteArray* m_superusersBytes;
    std::function<void()> m_changed;
    S_TRANSPORT_CHAT m_chat;
    S_CHAT_SUPERUSERS m_superusers;
    QPointer<CTRNChatCfg> m_panel;
};

}  // namespace

std::unique_ptr<IOptionsTransportPanel> CChatPanelFactory::Create(QWidget* parent, QByteArray* defaults,
                                                                  QByteArray* superusers,
                                                                  std::function<void()> changed) {
    if (!defaults || !superusers) return nullptr;
    auto panel = std::make_unique<CHostedChatPanel>(m_games, defaults, superusers, std::move(changed));
    if (!panel->Create(parent)) return nullptr;
    return panel;
}

// Takes everything from edited except the chat part, which comes from current: with chat A in
// current and chat B in edited, the result is edited with chat A. If either record does not
// decode, edited is returned as it came.
QByteArray CChatPanelFactory::KeepChat(const QByteArray& current, const QByteArray& edited) {
    S_TRANSPORT_CONNECTION_MODE now, mode;
    if (!ReadRecordBytes(current, now) || !ReadRecordBytes(edited, mode)) return edited;
    mode.Chat = now.Chat;
    return RecordBytes(mode);
}
