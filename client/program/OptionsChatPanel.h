#pragma once
// The program's factory of the options dialog's chat page: the chat settings
// panel (CTRNChatCfg) over copies of the chat part of the default transport
// settings and of the chat superusers. Its "Accounts" button opens the chat
// accounts dialog (CDefaultRaceForChat) over the page's accounts and
// superusers, offering the page's servers and the races of the open games.
// Every change is written back into the dialog's record at once.
//
// Threads: user-interface thread only.
#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/shell/options/OptionsLinks.h"

class CChatPanelFactory final : public IOptionsChatPanelFactory {
public:
    // The open games' races (ChatGameRaces), asked each time the accounts dialog opens.
    using GamesFn = std::function<std::map<QString, std::vector<std::pair<std::string, std::string>>>()>;
    explicit CChatPanelFactory(GamesFn games) : m_games(std::move(games)) {}
    std::unique_ptr<IOptionsTransportPanel> Create(QWidget* parent, QByteArray* defaults, QByteArray* superusers,
                                                   std::function<void()> changed) override;
    QByteArray KeepChat(const QByteArray& current, const QByteArray& edited) override;

private:
    GamesFn m_games;
};
