/*
 * Keeps the panel's three switches in memory and writes each change straight to the profile when
 * there is one. The widget-free decisions are made here too: Complete judges a proposed name from
 * the field's state alone, and Rows turns a search result into display rows, counting the tally in
 * the same pass. Neither of these touches the profile, so both work without one.
 */
#include "racebrowser/LeftPanelCore.h"

#include "platform/Profile.h"

namespace {
// In the order of the list's columns: ColumnWidth and SaveColumnWidths both index this table by
// column number.
const char* const kColumnKeys[] = {"RaceName", "Games", "WN"};
}

// Without a profile the switches keep the defaults of their declarations; the defaults passed to
// GetInt here match those.
CLeftPanelCore::CLeftPanelCore(CProfile* profile) : m_profile(profile) {
    if (!m_profile) return;
    m_case = m_profile->GetInt(Section(), QStringLiteral("Case"), 0) != 0;
    m_strict = m_profile->GetInt(Section(), QStringLiteral("Strict"), 1) != 0;
    m_hideDuels = m_profile->GetInt(Section(), QStringLiteral("HideDuels"), 0) != 0;
}

QString CLeftPanelCore::Section() { return QStringLiteral("Dialog\\130"); }

void CLeftPanelCore::SetCaseSensitive(bool on) {
    m_case = on;
    if (m_profile) m_profile->WriteInt(Section(), QStringLiteral("Case"), on);
}

void CLeftPanelCore::SetStrict(bool on) {
    m_strict = on;
    if (m_profile) m_profile->WriteInt(Section(), QStringLiteral("Strict"), on);
}

void CLeftPanelCore::SetHideDuels(bool on) {
    m_hideDuels = on;
    if (m_profile) m_profile->WriteInt(Section(), QStringLiteral("HideDuels"), on);
}

CLeftPanelCore::S_COMPLETION CLeftPanelCore::Complete(const QString& typed, int caret, bool hasSelection,
                                                      const QString& proposed) {
    // Typed "Hum" with the caret at 3 and "humanoid" proposed gives the text "humanoid" with
    // selectFrom 3. The proposal's own letter case replaces the typed one. A proposal equal to the
    // typed text but for case is refused, as it adds nothing.
    S_COMPLETION c;
    if (typed.compare(proposed, Qt::CaseInsensitive) == 0 || hasSelection || caret != typed.size() ||
        !proposed.startsWith(typed, Qt::CaseInsensitive))
        return c;
    c.apply = true;
    c.text = proposed;
    c.selectFrom = int(typed.size());
    return c;
}

bool CLeftPanelCore::Rows(const S_RACE_LIST_RESULT& result, std::vector<S_ROW>& rows, QString& name,
                          QString& tally) const {
    rows.clear();
    name.clear();
    if (!result.single) return false;
    int wins = 0, survived = 0, lost = 0;
    for (const S_RACE& race : result.races) {
        for (const S_RACE_STATE& game : race.games) {
            // Skipped before the counting below, so hidden games do not enter the tally either.
            if (m_hideDuels && game.counts.races <= 2) continue;
            S_ROW row;
            row.race = race.name;
            row.game = game.game;
            row.winners = QString::number(game.counts.winners);
            row.image = game.state + (race.isAlias ? 5 : 0);
            row.id = race.id;
            rows.push_back(row);
            if (game.state == RS_WON) ++wins;
            if (game.state == RS_SURVIVED) ++survived;
            if (game.state == RS_LOST) ++lost;
        }
        // Set outside the games loop, so the race is named even if all its games were hidden.
        if (name.isEmpty()) name = race.name;
    }
    tally = QStringLiteral("%1/%2/%3").arg(wins).arg(survived).arg(lost);
    return true;
}

int CLeftPanelCore::ColumnWidth(int column, int defaultWidth) const {
    if (!m_profile || column < 0 || column > 2) return defaultWidth;
    return m_profile->GetInt(Section(), QString::fromLatin1(kColumnKeys[column]), defaultWidth);
}

void CLeftPanelCore::SaveColumnWidths(int race, int games, int winners) {
    if (!m_profile) return;
    const int widths[] = {race, games, winners};
    for (int i = 0; i < 3; ++i) m_profile->WriteInt(Section(), QString::fromLatin1(kColumnKeys[i]), widths[i]);
}
