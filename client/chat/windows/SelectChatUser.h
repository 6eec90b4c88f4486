#pragma once
// The small dialog in which the user picks the chat account that speaks:
// each offered client with its signature, game and race, the last offered
// first, those of another game than the one in question in grey. Column
// widths persist in "Dialog\110". UI thread only.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "client/chat/ChatIdentities.h"

class CProfile;
class QTreeWidget;
class QLabel;

namespace CHAT {

class CChatClient;

struct S_SELECT_USER_LINE {
    std::string Signature, Game, Race;
    bool Grey = false;
};

class CSelectChatUser : public QDialog {
public:
    static constexpr int kDialogId = 110;
    // The lines as listed: the clients in reverse order, grey when of another game.
    static std::vector<S_SELECT_USER_LINE> Lines(const std::vector<S_SELECT_USER_LINE>& clients,
                                                 const std::string& game);

    // clients: (signature, game, race) of each offered client, in the caller's order.
    CSelectChatUser(const std::vector<S_SELECT_USER_LINE>& clients, int mode, const std::string& game,
                    CProfile* profile = nullptr, QWidget* parent = nullptr);
    ~CSelectChatUser() override;

    // After OK: the chosen account, empty when no line was selected.
    const S_CHAT_IDENTITY& Chosen() const { return m_chosen; }
    QTreeWidget* List() const { return m_list; }
    QLabel* Hint() const { return m_hint; }
    void accept() override;

private:
    CProfile* Profile() const;
    CProfile* m_profile;
    QTreeWidget* m_list;
    QLabel* m_hint;
    S_CHAT_IDENTITY m_chosen;
};

}  // namespace CHAT
