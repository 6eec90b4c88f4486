#include "client/document/DocumentDescriptions.h"

#include <QString>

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
