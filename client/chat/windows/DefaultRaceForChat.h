#pragma once
// The chat accounts dialog over CDefaultRaceCore: one line per account
// (server, game, race, password) edited in place, with drop-downs of the
// offered servers, the open games (and "<-->" for a superuser) and the
// races of the chosen game; a context menu adds, removes and clears lines.
// Passwords are typed unseen and shown masked.
// Column widths persist in "Dialog\326". After OK the caller reads the two
// collections back from Core(). UI thread only.
#include <QDialog>
#include <memory>

#include "client/chat/DefaultRaceCore.h"

class CProfile;
class QTableWidget;
class QPushButton;

namespace CHAT {

class CDefaultRaceForChat : public QDialog {
public:
    static constexpr int kDialogId = 326;

    CDefaultRaceForChat(std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts,
                        std::map<std::string, std::list<S_CHAT_RACE_BASE>> superusers,
                        std::vector<std::string> signatures, OPEN_GAME_RACES games, CProfile* profile = nullptr,
                        QWidget* parent = nullptr);
    ~CDefaultRaceForChat() override;

    CDefaultRaceCore& Core() { return m_core; }
    QTableWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    // The menu commands: 33058 add a line (and edit its server), 33059 remove the selected, 33060 remove all.
    void RunCommand(int command);
    void accept() override;

private:
    class CDelegate;
    void AddLine(int32_t id);
    void ShowRow(int line);
    void UpdateOk();
    CProfile* Profile() const;

    CDefaultRaceCore m_core;
    CProfile* m_profile;
    QTableWidget* m_list;
    QPushButton* m_ok;
    bool m_filling = false;
};

}  // namespace CHAT
