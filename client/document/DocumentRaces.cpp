/*
 * The list keeps the races in order, and m_Index maps a name to its position there. Both change
 * together under m_Lock. Entries are appended or the whole list is replaced, so positions stay
 * valid; code that removes or reorders entries would have to rebuild the index.
 */
#include "client/document/DocumentRaces.h"

std::vector<S_RACEENTRY> CDocumentRaces::All() const {
    CSingleLock lock(m_Lock);
    return m_Races;
}

void CDocumentRaces::SetAll(const std::vector<S_RACEENTRY>& races) {
    CSingleLock lock(m_Lock);
    m_Races = races;
    m_Index.clear();
    // emplace leaves an existing key alone: for the list A, B, A the index gives A position 0, and
    // the third entry is seen only through All and RaceByPassword.
    for (size_t i = 0; i < m_Races.size(); ++i) m_Index.emplace(m_Races[i].info.race, i);
}

bool CDocumentRaces::Add(const S_RACEENTRY& entry) {
    CSingleLock lock(m_Lock);
    if (entry.info.race.empty() || m_Index.count(entry.info.race)) return false;
    m_Races.push_back(entry);
    m_Index[entry.info.race] = m_Races.size() - 1;
    return true;
}

bool CDocumentRaces::SetPassword(const std::u16string& race, const std::u16string& password) {
    CSingleLock lock(m_Lock);
    auto it = m_Index.find(race);
    if (it == m_Index.end()) return false;
    m_Races[it->second].info.password = password;
    return true;
}

std::optional<std::u16string> CDocumentRaces::PasswordOf(const std::u16string& race) const {
    CSingleLock lock(m_Lock);
    auto it = m_Index.find(race);
    if (it == m_Index.end()) return std::nullopt;
    return m_Races[it->second].info.password;
}

std::u16string CDocumentRaces::RaceByPassword(const std::u16string& password) const {
    CSingleLock lock(m_Lock);
    // Passwords are not indexed or required to be unique; the first match in list order wins.
    for (const auto& r : m_Races)
        if (r.info.password == password) return r.info.race;
    return {};
}

bool CDocumentRaces::Add(const std::u16string& race) {
    S_RACEENTRY entry;
    entry.info.race = race;
    return Add(entry);
}
