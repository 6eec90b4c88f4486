/*
 * Holds the right panel's choices, turns them into search criteria and turns query results into
 * list rows. The constructor loads the choices from the profile, and the setters write changes
 * back. SetServers has to run before server entries mean anything, since Types, ChooseServer and
 * Criteria look them up in the list it builds. RaceRows and GameRows replace the id-to-name map
 * that Sort reads, so Sort fits the latest list.
 */
#include "racebrowser/RightPanelCore.h"

#include <algorithm>

#include "platform/Profile.h"

namespace {
// Position k is also the index into m_counts, and Criteria relies on the same order; reordering
// the keys would load saved counts into the wrong fields.
const char* const kCountKeys[] = {"WinCnt", "SurvCnt", "LostCnt", "GamesCnt"};
}

CRightPanelCore::CRightPanelCore(CProfile* profile) : m_profile(profile) {
    // Without a profile the members keep their defaults, and both Write functions do nothing.
    if (!m_profile) return;
    const QString s = Section();
    m_sort = m_profile->GetInt(s, QStringLiteral("Sort"), 0) != 0;
    m_allGames = m_profile->GetInt(s, QStringLiteral("AllGames"), 0) != 0;
    m_exact = m_profile->GetInt(s, QStringLiteral("Exact"), 0) != 0;
    m_gameNumber = m_profile->GetString(s, QStringLiteral("GameNum"));
    // A stored 7 becomes 4 and a stored -1 becomes 0, because the dialog needs a radio button with
    // this id to exist.
    m_mode = std::clamp(m_profile->GetInt(s, QStringLiteral("PlSelMode"), 0), 0, 4);
    for (int k = 0; k < 4; ++k) m_counts[k] = m_profile->GetInt(s, QString::fromLatin1(kCountKeys[k]), 0);
    m_lastServer = m_profile->GetString(s, QStringLiteral("LastServer"));
    m_lastType = m_profile->GetString(s, QStringLiteral("LastType"));
}

QString CRightPanelCore::Section() { return QStringLiteral("Dialog\\131"); }
QString CRightPanelCore::AllEntry() { return QStringLiteral("< all >"); }

void CRightPanelCore::Write(const char* key, int value) {
    if (m_profile) m_profile->WriteInt(Section(), QString::fromLatin1(key), value);
}

void CRightPanelCore::Write(const char* key, const QString& value) {
    if (m_profile) m_profile->WriteString(Section(), QString::fromLatin1(key), value);
}

void CRightPanelCore::SetMode(int mode) {
    m_mode = std::clamp(mode, 0, 4);
    Write("PlSelMode", m_mode);
}

void CRightPanelCore::SetCount(int k, int value) {
    if (k < 0 || k > 3) return;
    m_counts[k] = value;
    Write(kCountKeys[k], value);
}

void CRightPanelCore::SetExact(bool on) {
    m_exact = on;
    Write("Exact", on);
}

void CRightPanelCore::SetAllGames(bool on) {
    m_allGames = on;
    Write("AllGames", on);
}

void CRightPanelCore::SetSortByName(bool on) {
    m_sort = on;
    Write("Sort", on);
}

void CRightPanelCore::SetGameNumber(const QString& text) {
    m_gameNumber = text;
    Write("GameNum", text);
}

QStringList CRightPanelCore::SetServers(const std::vector<S_SERVER>& servers, int& selected) {
    m_serverEntries = QStringList{AllEntry()};
    m_servers.clear();
    for (const S_SERVER& s : servers) {
        m_serverEntries.push_back(s.name);
        m_servers[s.name] = s;
    }
    m_hasServers = true;
    selected = 0;
    if (!m_lastServer.isEmpty()) {
        // The search starts at 1 to pass over the "< all >" entry. With A and B listed, a
        // remembered B gives 2; a server that is not listed gives -1, is forgotten in the profile
        // too, and entry 0 is selected.
        const qsizetype at = m_serverEntries.indexOf(m_lastServer, 1);
        if (at > 0) {
            selected = int(at);
        } else {
            m_lastServer.clear();
            Write("LastServer", m_lastServer);
        }
    }
    return m_serverEntries;
}

QStringList CRightPanelCore::Types(int serverEntry, int& selected) {
    QStringList entries{AllEntry()};
    // Entry 0, -1 (nothing selected) or one past the end stands for all servers.
    if (serverEntry > 0 && serverEntry < m_serverEntries.size()) {
        for (const S_GAMES_TYPE& t : m_servers[m_serverEntries[serverEntry]].types) entries.push_back(t.name);
    } else {
        // Every server's types, each once, in the order the servers list them.
        for (int i = 1; i < m_serverEntries.size(); ++i)
            for (const S_GAMES_TYPE& t : m_servers[m_serverEntries[i]].types)
                if (!entries.contains(t.name)) entries.push_back(t.name);
    }
    selected = 0;
    if (!m_lastType.isEmpty()) {
        const qsizetype at = entries.indexOf(m_lastType, 1);
        if (at > 0) {
            selected = int(at);
        } else {
            // The type is forgotten for good: after a change to a server without it, going back
            // does not select it again.
            m_lastType.clear();
            Write("LastType", m_lastType);
        }
    }
    return entries;
}

void CRightPanelCore::ChooseServer(int entry) {
    m_lastServer = entry > 0 && entry < m_serverEntries.size() ? m_serverEntries[entry] : QString();
    Write("LastServer", m_lastServer);
}

void CRightPanelCore::ChooseType(int entry, const QString& text) {
    m_lastType = entry > 0 ? text : QString();
    Write("LastType", m_lastType);
}

S_SEARCH_CRITERIA CRightPanelCore::Criteria(int serverEntry, int typeEntry, const QString& typeText,
                                            QString& caption) const {
    S_SEARCH_CRITERIA c;
    c.exact = m_exact;
    // Only the chosen mode's count is passed on; the others stay at -1. In winners mode with a
    // count of 3, winners becomes 3: at least three wins, or exactly three when m_exact is set.
    switch (m_mode) {
        case kWinners:
            c.winners = m_counts[0];
            break;
        case kSurvived:
            c.survived = m_counts[1];
            break;
        case kLosers:
            c.losers = m_counts[2];
            break;
        case kGames:
            c.games = m_counts[3];
            break;
        default:
            break;
    }
    if (!m_allGames) c.gameNumber = m_gameNumber;
    caption = AllEntry();
    if (serverEntry > 0 && serverEntry < m_serverEntries.size()) {
        const auto it = m_servers.find(m_serverEntries[serverEntry]);
        if (it != m_servers.end()) c.server = it->second.id;
    }
    if (typeEntry > 0) {
        c.type = typeText;
        caption = typeText;
    }
    return c;
}

bool CRightPanelCore::RaceRows(const S_RACE_LIST_RESULT& result, std::vector<S_ROW>& rows) {
    if (result.single) return false;
    rows.clear();
    m_names.clear();
    for (const S_RACE& race : result.races) {
        // The test is limited to criteria results because other searches do not set main, and it
        // would leave their lists empty.
        if (result.fromCriteria && !race.main) continue;
        rows.push_back({race.name, race.id});
        m_names[race.id] = race.name;
    }
    if (m_sort) Sort(rows);
    m_listFromSearch = true;
    return true;
}

std::vector<CRightPanelCore::S_ROW> CRightPanelCore::GameRows(const S_GAME_RACES_RESULT& result) {
    std::vector<S_ROW> rows;
    m_names.clear();
    for (const S_RACE_INGAME& race : result.races) {
        // Races in state RS_OTHER or RS_SPECIAL pass in the all and games modes alone. The mode is
        // read when the result arrives; a later SetMode does not filter the shown list again.
        const bool fits = m_mode == kAll || m_mode == kGames || (m_mode == kWinners && race.state == RS_WON) ||
                          (m_mode == kSurvived && race.state == RS_SURVIVED) ||
                          (m_mode == kLosers && race.state == RS_LOST);
        if (!fits) continue;
        rows.push_back({race.DisplayName(), race.id});
        // The row's text carries the state suffix but the plain name is kept for sorting, so a won
        // race shown as "Ant +" sorts as "Ant".
        m_names[race.id] = race.name;
    }
    if (m_sort) Sort(rows);
    m_listFromSearch = false;
    return rows;
}

void CRightPanelCore::Sort(std::vector<S_ROW>& rows) const {
    auto nameOf = [this](long id) {
        const auto it = m_names.find(id);
        return it == m_names.end() ? QString() : it->second;
    };
    // Names that differ in case alone compare equal and keep their order, as the sort is stable.
    // An id without a known name counts as empty text and comes first.
    std::stable_sort(rows.begin(), rows.end(), [&](const S_ROW& a, const S_ROW& b) {
        return QString::compare(nameOf(a.id), nameOf(b.id), Qt::CaseInsensitive) < 0;
    });
}
