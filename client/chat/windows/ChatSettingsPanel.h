#pragma once
// CTRNChatCfg: the chat settings panel a host window embeds over one
// S_TRANSPORT_CHAT and one S_CHAT_SUPERUSERS of its own: "Enable chat
// subsystem", "Keep history for ... day(s).", "Accounts" and the list of
// chat servers (name, address, port; edited in place, with a context menu
// to add, clone and remove servers). Every change goes straight into the
// caller's records (CChatSettingsCore) and is announced by configModified();
// "Accounts" only asks the host (chatAccounts()). There is no OK or Cancel.
//
// Host use:
//     auto* panel = new CTRNChatCfg(page);
//     connect(panel, &CTRNChatCfg::configModified, ...);
//     connect(panel, &CTRNChatCfg::chatAccounts, ...);   // the host's accounts editor
//     panel->Create(page, &chat, &superusers, profile);  // records outlive the panel
#include <QWidget>
#include <memory>

#include "client/chat/ChatSettingsCore.h"

class CProfile;
class QCheckBox;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QPushButton;
class QMenu;

class CTRNChatCfg : public QWidget {
    Q_OBJECT
public:
    enum : int {
        kDialogId = 209,
        kNewServer = 32778,
        kCloneItems = 32779,
        kRemoveItems = 32780,
        kRemoveAll = 32781,
    };

    explicit CTRNChatCfg(QWidget* parent = nullptr);
    ~CTRNChatCfg() override;

    // Fills the panel from the records and keeps them; profile (may be null)
    // holds the column widths. False when a record is null or the panel was made already.
    bool Create(QWidget* parent, S_TRANSPORT_CHAT* chat, S_CHAT_SUPERUSERS* superusers, CProfile* profile = nullptr);

    QCheckBox* EnableBox() const { return m_enable; }
    QCheckBox* KeepHistoryBox() const { return m_keepHistory; }
    QSpinBox* DaysBox() const { return m_days; }
    QPushButton* AccountsButton() const { return m_accounts; }
    QTableWidget* Servers() const { return m_servers; }
    // The context menu as it would be shown now (items greyed by the selection).
    std::unique_ptr<QMenu> ContextMenu();
    // The menu's commands, as chosen from it.
    void Command(int id);

signals:
    void configModified();
    void chatAccounts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill(const std::vector<std::string>& select = {});
    void CheckControls();
    std::vector<std::string> SelectedNames() const;
    void OnItemChanged(QTableWidgetItem* item);
    void SaveWidths();

    S_TRANSPORT_CHAT* m_chat = nullptr;
    std::unique_ptr<CHAT::CChatSettingsCore> m_core;
    CProfile* m_profile = nullptr;
    bool m_init = true;
    bool m_filling = false;
    bool m_widthsPending = false;  // columns without a stored width, sized at the first showing
    QCheckBox* m_enable = nullptr;
    QCheckBox* m_keepHistory = nullptr;
    QSpinBox* m_days = nullptr;
    QPushButton* m_accounts = nullptr;
    QTableWidget* m_servers = nullptr;
};
