/*
 * Looks up and changes the player's texts and colours for races and ship types. Texts go through
 * one pair of helpers that lock a two-level map for each lookup or change. A colour is sought
 * among the chosen ones first and then taken from the colour source, whose callbacks may be unset.
 * The map of race colours joins both with the peace or war relation read from a turn database.
 */
#include "client/document/DocumentDescriptions.h"

#include <QString>

#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/tools/TurnPredicates.h"

// Compares the last four characters without regard to case, so "Elves_rip" becomes "Elves"; a
// shorter name or one without the ending comes back as it is.
std::u16string CDocumentDescriptions::WithoutRip(const std::u16string& name) {
    if (name.size() >= 4 &&
        QString::fromUtf16(name.data() + name.size() - 4, 4).compare(QStringLiteral("_RIP"), Qt::CaseInsensitive) == 0)
        return name.substr(0, name.size() - 4);
    return name;
}

namespace {

void SetText(CLockedValue<CDocumentDescriptions::Texts>& tables, const std::u16string& outer,
             const std::u16string& name, const std::u16string& text) {
    CObjectLock lock(&tables);
    // Operator [] makes the outer entry when it is missing, even for an empty text that then only
    // erases.
    auto& table = tables.Value()[outer];
    if (text.empty())
        table.erase(name);
    else
        table[name] = text;
}

std::u16string FindText(const CLockedValue<CDocumentDescriptions::Texts>& tables, const std::u16string& outer,
                        const std::u16string& name) {
    CObjectLock lock(&tables);
    const auto& all = tables.Value();
    auto r = all.find(outer);
    // The lookup adds no entries; an unknown outer or inner name reads as an empty text, the same
    // as a removed one.
    if (r == all.end()) return {};
    auto t = r->second.find(name);
    return t == r->second.end() ? std::u16string() : t->second;
}
}  // namespace

void CDocumentDescriptions::SetShipType(const std::u16string& race, const std::u16string& shipType,
                                        const std::u16string& text) {
    SetText(m_ShipTypes, race, shipType, text);
}

std::u16string CDocumentDescriptions::ShipType(const std::u16string& race, const std::u16string& shipType) const {
    return FindText(m_ShipTypes, race, shipType);
}

void CDocumentDescriptions::SetRace(const std::u16string& reportRace, const std::u16string& raceName,
                                    const std::u16string& text) {
    SetText(m_Races, reportRace, WithoutRip(raceName), text);
}

std::u16string CDocumentDescriptions::Race(const std::u16string& reportRace, const std::u16string& raceName) const {
    return FindText(m_Races, reportRace, WithoutRip(raceName));
}

std::optional<S_RACECOLORS> CDocumentDescriptions::Colors(const std::u16string& race) const {
    CObjectLock lock(&m_Colors);
    auto it = m_Colors.Value().find(race);
    if (it == m_Colors.Value().end()) return std::nullopt;
    return it->second;
}

void CDocumentDescriptions::SetColors(const std::u16string& race, const S_RACECOLORS& colors) {
    CObjectLock lock(&m_Colors);
    m_Colors.Value()[race] = colors;
}

// ---- race colours --------------------------------------------------------------------------

namespace {

std::pair<uint32_t, uint32_t> ColorItem(const CDocumentDescriptions::S_COLORSOURCE& source, int id) {
    return source.colorItem ? source.colorItem(id) : std::pair<uint32_t, uint32_t>{};
}

}  // namespace

// Slots 0 and 1 hold the first colours for peace and war, slots 2 and 3 the second ones;
// GetRaceColorMap relies on 0 and 1. The own race has no such relation, so one item fills both
// slots of each pair.
S_RACECOLORS CDocumentDescriptions::GetDefaultRaceColors(bool raceItems, bool ownRace) const {
    S_RACECOLORS c;
    if (ownRace) {
        const auto own = ColorItem(m_ColorSource, 4);
        c.colors[0] = c.colors[1] = own.first;
        c.colors[2] = c.colors[3] = own.second;
        return c;
    }
    const auto f = ColorItem(m_ColorSource, raceItems ? 27 : 5);
    const auto h = ColorItem(m_ColorSource, raceItems ? 28 : 6);
    c.colors[0] = f.first;
    c.colors[1] = h.first;
    c.colors[2] = f.second;
    c.colors[3] = h.second;
    return c;
}

S_RACECOLORS CDocumentDescriptions::GetRaceColors(const std::u16string& race, bool raceItems) const {
    if (auto chosen = Colors(race)) return *chosen;
    return GetDefaultRaceColors(raceItems, m_ColorSource.ownRace && race == m_ColorSource.ownRace());
}

std::map<std::u16string, uint32_t> CDocumentDescriptions::GetRaceColorMap(const S_GAMEKEY& key) const {
    std::map<std::u16string, uint32_t> out;
    auto registry = m_ColorSource.gameData ? m_ColorSource.gameData() : AUTO::CSmartPtr<CGameDBRegistry>();
    auto db = registry ? registry->Find(key) : AUTO::CSmartPtr<CGameDB>();
    if (!db) return out;
    // Relations are collected under the database's lock and colours looked up after it ends, so
    // the colour lock and the colour callback are not taken inside it. The key's own race is left
    // out.
    std::map<std::u16string, bool> hostile;
    {
        CObjectLock lock(db.Get());
        CTurnReader reader(*db);
        std::vector<std::u16string> names;
        reader.GetRaceNames(names, false);
        for (const auto& name : names)
            if (name != key.raceName) hostile[name] = IsAtWarWith(*db, name);
    }
    const auto chosen = AllColors();
    for (const auto& [name, war] : hostile) {
        auto it = chosen.find(name);
        out[name] = it != chosen.end() ? it->second.colors[war ? 1 : 0] : ColorItem(m_ColorSource, war ? 6 : 5).first;
    }
    return out;
}
