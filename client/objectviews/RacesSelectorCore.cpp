/*
 * Keeps two lists in step: the sorted names chosen for the graph, and the items of the selector
 * with their check marks. FillList derives the marks from the chosen names; SetChecked and
 * ToggleAll change only the marks, so Recount must run before Apply for a click to reach the
 * document.
 */
#include "client/objectviews/RacesSelectorCore.h"

#include <algorithm>

#include "client/document/DocumentGameData.h"
#include "client/document/DocumentSelection.h"
#include "client/document/GameParts.h"
#include "client/objectviews/RacesGraphCore.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"

CRacesSelectorCore::CRacesSelectorCore(std::vector<std::u16string> chosen) : m_chosen(std::move(chosen)) {
    std::sort(m_chosen.begin(), m_chosen.end());
}

std::vector<std::u16string> CRacesSelectorCore::TurnRaceNames(const CGameParts& document, bool hideDead) {
    std::vector<std::u16string> names;
    AUTO::CSmartPtr<CGameDBRegistry> registry = document.GameData().Registry();
    if (!registry) return names;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(document.Selection().Key());
    if (!db) return names;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader(*db).GetRaceNames(names, hideDead);
    return names;
}

void CRacesSelectorCore::FillList(const std::vector<std::u16string>& names) {
    m_items.clear();
    // The binary search relies on m_chosen being sorted, which the constructor and Recount both
    // see to.
    for (const std::u16string& name : names)
        m_items.push_back(S_ITEM{name, std::binary_search(m_chosen.begin(), m_chosen.end(), name)});
}

void CRacesSelectorCore::SetChecked(size_t item, bool checked) {
    if (item < m_items.size()) m_items[item].checked = checked;
}

void CRacesSelectorCore::ToggleAll() {
    // A partly checked list (state 2) becomes fully checked first; only a full one is cleared.
    const bool check = CheckState() != 1;
    for (S_ITEM& item : m_items) item.checked = check;
}

int CRacesSelectorCore::CheckState() const {
    const auto checked = std::count_if(m_items.begin(), m_items.end(), [](const S_ITEM& i) { return i.checked; });
    // Tested first so that an empty list answers 0, since 0 checked of 0 items would otherwise
    // count as all.
    if (checked == 0) return 0;
    return size_t(checked) == m_items.size() ? 1 : 2;
}

void CRacesSelectorCore::Recount() {
    m_chosen.clear();
    for (const S_ITEM& item : m_items)
        if (item.checked) m_chosen.push_back(item.name);
    std::sort(m_chosen.begin(), m_chosen.end());
}

void CRacesSelectorCore::Apply(CGameParts& document) const { CRacesGraphCore::SetChosenRaces(document, m_chosen); }
