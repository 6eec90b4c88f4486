/*
 * Puts accounts and superusers into one table of rows, lets the rows be edited, and splits them
 * again in Accept. A superuser row is told apart only by its game, kSuperuserGame, so changing the
 * game of a row moves it to the other collection. m_rows holds the data by id and m_order the
 * display order; both must hold the same ids. Accounts and Superusers return the collections given
 * at the start until Accept rebuilds them.
 */
#include "client/chat/DefaultRaceCore.h"

#include <algorithm>

#include "client/foundation/Text.h"
#include "platform/CodePage.h"

namespace CHAT {

namespace {}  // namespace

// The body reads the members because the parameters have been moved from by then. With both
// collections empty m_firstSignature stays empty, and so does the server of a row from AddRow.
CDefaultRaceCore::CDefaultRaceCore(std::map<std::string, std::list<S_CHAT_ACCOUNT>> accounts,
                                   std::map<std::string, std::list<S_CHAT_RACE_BASE>> superusers,
                                   std::vector<std::string> signatures, OPEN_GAME_RACES games)
    : m_accounts(std::move(accounts)),
      m_superusers(std::move(superusers)),
      m_signatures(std::move(signatures)),
      m_games(std::move(games)) {
    // A new line starts on the first server of the accounts as the dialog received them.
    if (!m_accounts.empty())
        m_firstSignature = m_accounts.begin()->first;
    else if (!m_superusers.empty())
        m_firstSignature = m_superusers.begin()->first;
    for (const auto& [signature, list] : m_accounts)
        for (const S_CHAT_ACCOUNT& account : list) NewRow(account);
    for (const auto& [signature, list] : m_superusers)
        for (const S_CHAT_RACE_BASE& user : list) {
            S_CHAT_ACCOUNT row;
            row.Signature = user.Signature;
            row.Race = user.Race;
            row.Password = user.Password;
            row.Game = kSuperuserGame;
            NewRow(row);
        }
}

int32_t CDefaultRaceCore::NewRow(const S_CHAT_ACCOUNT& row) {
    // The counter starts at 1 and is not reset by removals, so a new row does not take over the id
    // of a removed one.
    const int32_t id = ++m_lastId;
    m_rows[id] = row;
    m_order.push_back(id);
    return id;
}

QStringList CDefaultRaceCore::Texts(int32_t id) const {
    // The texts must follow the order of the Column enum; at() throws for an unknown id.
    const S_CHAT_ACCOUNT& r = m_rows.at(id);
    return {AnsiToCString(r.Signature), AnsiToCString(r.Game), AnsiToCString(r.Race), AnsiToCString(r.Password)};
}

QStringList CDefaultRaceCore::ServerChoices() const {
    QStringList out;
    for (const std::string& s : m_signatures)
        if (!out.contains(AnsiToCString(s))) out.push_back(AnsiToCString(s));
    std::sort(out.begin(), out.end());
    return out;
}

QStringList CDefaultRaceCore::GameChoices() const {
    QStringList out;
    for (const auto& [game, races] : m_games) out.push_back(game);
    out.push_back(QString::fromLatin1(kSuperuserGame));
    return out;
}

QStringList CDefaultRaceCore::RaceChoices(const QString& game) const {
    QStringList out;
    // An unknown game gives an empty list.
    if (auto it = m_games.find(game); it != m_games.end())
        for (const auto& [race, password] : it->second) out.push_back(AnsiToCString(race));
    return out;
}

void CDefaultRaceCore::EndEdit(int32_t id, int column, const QString& text) {
    S_CHAT_ACCOUNT& row = m_rows[id];  // a missing id yields a new empty row
    switch (column) {
        case ColServer:
            row.Signature = CStringToAnsi(text);
            break;
        case ColGame: {
            row.Game = CStringToAnsi(text);
            // Race and password are filled only if the game has exactly one race. With none,
            // several or an unknown game both are emptied, which makes OkEnabled false until they
            // are entered.
            auto it = m_games.find(text);
            if (it != m_games.end() && it->second.size() == 1) {
                row.Race = it->second.front().first;
                row.Password = it->second.front().second;
                row.Custom = false;
            } else {
                row.Race.clear();
                row.Password.clear();
            }
            break;
        }
        case ColRace: {
            row.Race = CStringToAnsi(text);
            // Custom means the password is the user's own, so a change of race leaves it alone.
            // Typing a password or a race not found under the game sets it; only choosing a game
            // with a single race clears it here.
            if (row.Custom) break;
            auto it = m_games.find(AnsiToCString(row.Game));
            if (it == m_games.end()) {
                row.Custom = true;
                break;
            }
            auto race =
                std::find_if(it->second.begin(), it->second.end(), [&](const auto& r) { return r.first == row.Race; });
            if (race == it->second.end())
                row.Custom = true;
            else
                row.Password = race->second;
            break;
        }
        case ColPassword:
            row.Password = CStringToAnsi(text);
            row.Custom = true;
            break;
        default:
            break;
    }
    // The lookup at the top may have created the row, so its id has to enter the display order
    // too.
    if (std::find(m_order.begin(), m_order.end(), id) == m_order.end()) m_order.push_back(id);
}

int32_t CDefaultRaceCore::AddRow() {
    S_CHAT_ACCOUNT row;
    row.Signature = m_firstSignature;
    return NewRow(row);
}

void CDefaultRaceCore::RemoveRows(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        m_rows.erase(id);
        m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    }
}

void CDefaultRaceCore::RemoveAll() {
    m_rows.clear();
    m_order.clear();
}

bool CDefaultRaceCore::OkEnabled() const {
    // The server is not tested, and a table without rows passes, so all accounts can be removed.
    for (const auto& [id, row] : m_rows)
        if (row.Game.empty() || row.Race.empty() || row.Password.empty()) return false;
    return true;
}

// Does not check the rows itself; the caller asks OkEnabled first. The rows stay, so a second call
// gives the same result.
void CDefaultRaceCore::Accept() {
    m_accounts.clear();
    m_superusers.clear();
    for (const auto& [id, row] : m_rows) {
        // Each row is filed under its current server, so an edited server moves it to another
        // list.
        if (row.Game == kSuperuserGame)
            m_superusers[row.Signature].push_back(S_CHAT_RACE_BASE(row.Signature, row.Race, row.Password));
        else
            m_accounts[row.Signature].push_back(row);
    }
}

}  // namespace CHAT
