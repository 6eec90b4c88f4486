#include "client/mapview/DocumentMapSource.h"

#include "client/document/ZELKDoc.h"

AUTO::CSmartPtr<CGameDBRegistry> CDocumentMapSource::GetRegistry() { return m_Doc.GetGameDBRegistry(); }

S_GAMEKEY CDocumentMapSource::GetCurrentGameKey() { return m_Doc.GetCurrentGameKey(); }

S_GAMEKEY CDocumentMapSource::GetSelection(std::list<S_STORAGELINK>& selection) {
    std::list<S_SELECTIONITEM> items;
    const S_GAMEKEY key = m_Doc.GetSelection(items);
    selection.clear();
    for (const S_SELECTIONITEM& item : items) selection.push_back(item.link);
    return key;
}

uint64_t CDocumentMapSource::CopyNotes(std::vector<S_MAPNOTE>& notes) {
    notes.clear();
    return 0;
}

bool CDocumentMapSource::GetRaceColors(const std::u16string& race, COLORREF& friendly, COLORREF& hostile) {
    // The first of the race's colour pairs: friendly planets, then hostile ones.
    const S_RACECOLORS colors = m_Doc.GetRaceColors(race, false);
    friendly = colors.colors[0];
    hostile = colors.colors[1];
    return true;
}

std::u16string CDocumentMapSource::GameName() { return m_Doc.GetGameName(); }

void CDocumentMapSource::FillScriptContext(VARIABLE_SCOPE& scope) { m_Doc.FillScriptContext(scope); }

void CDocumentMapSource::SelectObject(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    m_Doc.SelectObject(link, key);
}

void CDocumentMapSource::ToggleSelection(const S_STORAGELINK& link, const S_GAMEKEY& key) {
    m_Doc.ToggleSelection(link, key);
}

void CDocumentMapSource::AddToSelection(const std::vector<S_STORAGELINK>& links) {
    std::list<S_SELECTIONITEM> items;
    for (const S_STORAGELINK& link : links) items.push_back(S_SELECTIONITEM{link, {}});
    m_Doc.AddToSelection(items);
}

void CDocumentMapSource::SetRaceColor(const std::u16string& race, int which, COLORREF color) {
    if (which < 0 || which > 1) return;
    S_RACECOLORS colors = m_Doc.GetRaceColors(race, false);
    colors.colors[which] = color;
    m_Doc.SetRaceColors(colors, race);
}
