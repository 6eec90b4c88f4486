#pragma once
// The chat accounts dialog without its window: per chat server, the races
// (server, game, race, password) and superusers (game "<-->") the chat
// window logs in with, as rows the user edits. Choosing a game with exactly
// one race known from the open games fills race and password; choosing a
// known race fills its password until the user types one. OK is possible
// only when every row has a game, a race and a password. UI thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "transport/core/TransportRecords.h"

namespace CHAT {

// The races of each open game with their passwords (from the open game documents).
using OPEN_GAME_RACES = std::map<QString, std::vector<std::pair<std::string, std::string>>>;

class CDefaultRaceCore {
public:
    static constexpr const char* kSuperuserGame = "<-->";
    enum Column { ColServer = 0, ColGame = 1, ColRace = 2, ColPassword = 3 };

    CDefaultRaceCore(std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts,
                     std::map<std::string, std::list<S_CHAT_RACE_BASE>> superusers, std::vector<std::string> signatures,
                     OPEN_GAME_RACES games);

    // Row ids in the order the list shows them.
    const std::vector<int32_t>& Order() const { return m_order; }
    const S_CHAT_ACCOUNT& Row(int32_t id) const { return m_rows.at(id); }
    // The texts of a row's four columns.
    QStringList Texts(int32_t id) const;

    QStringList ServerChoices() const;                   // sorted, distinct
    QStringList GameChoices() const;                     // the open games, then "<-->"
    QStringList RaceChoices(const QString& game) const;  // the races of that game

    // An in-place edit ended on a row's column with a text.
    void EndEdit(int32_t id, int column, const QString& text);
    int32_t AddRow();
    void RemoveRows(const std::vector<int32_t>& ids);
    void RemoveAll();
    bool OkEnabled() const;
    // OK: the rows become the two collections again, in row id order.
    void Accept();

    const std::map<std::string, std::list<S_CHAT_ACCOUNT>>& Accounts() const { return m_accounts; }
    const std::map<std::string, std::list<S_CHAT_RACE_BASE>>& Superusers() const { return m_superusers; }

private:
    int32_t NewRow(const S_CHAT_ACCOUNT& row);

    std::map<std::string, std::list<S_CHAT_ACCOUNT>> m_accounts;
    std::map<std::string, std::list<S_CHAT_RACE_BASE>> m_superusers;
    std::vector<std::string> m_signatures;
    OPEN_GAME_RACES m_games;
    std::string m_firstSignature;
    std::map<int32_t, S_CHAT_ACCOUNT> m_rows;
    std::vector<int32_t> m_order;
    int32_t m_lastId = 0;
};

}  // namespace CHAT
