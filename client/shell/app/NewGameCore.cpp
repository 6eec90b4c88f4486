/*
 * Holds the raw texts and derives the rest from them on demand: Problem cleans a field and judges
 * the outcome, FirstProblem walks the fields, and Result cleans once more for the record. No
 * cleaned text is stored, so a verdict cannot lag behind the typing.
 */
#include "client/shell/app/NewGameCore.h"

#include "client/foundation/GameName.h"
#include "client/foundation/NameFilters.h"

CNewGameCore::CNewGameCore(bool gameNameFixed, QString game, QString race, QString password, GameExists exists)
    : m_fixed(gameNameFixed), m_exists(std::move(exists)) {
    m_text[Game] = std::move(game);
    m_text[Race] = std::move(race);
    m_text[Password] = std::move(password);
}

void CNewGameCore::SetText(EField field, const QString& text) {
    // The given name came in through the constructor, which writes m_text directly, so later texts
    // cannot replace it.
    if (field == Game && m_fixed) return;
    m_text[field] = text;
}

QString CNewGameCore::Cleaned(EField field) const {
    switch (field) {
        case Game:
            return ExtractValidGameName(m_text[Game]);
        case Race:
            return ExtractValidName(m_text[Race]);
        case Password:
            return ExtractValidPassword(m_text[Password]);
    }
    return {};
}

CNewGameCore::EProblem CNewGameCore::Problem(EField field) const {
    const QString cleaned = Cleaned(field);
    switch (field) {
        case Game: {
            const QString lower = cleaned.toLower();
            // Tested first, so m_exists is only asked about a valid, lower-cased name.
            if (lower.isEmpty() || !IsValidGameName(lower.toStdU16String())) return EmptyGame;
            // A given name belongs to the game being made for its report: it is not a second game.
            if (!m_fixed && m_exists && m_exists(lower)) return ExistingGame;
            return None;
        }
        case Race:
            return cleaned.isEmpty() ? EmptyRace : None;
        case Password:
            return cleaned.isEmpty() ? ShortPassword : None;
    }
    return None;
}

bool CNewGameCore::CanAccept() const { return FirstProblem() == None; }

CNewGameCore::EProblem CNewGameCore::FirstProblem() const {
    // The order decides which message the user sees: a bad game name hides a bad race.
    for (EField f : {Game, Race, Password})
        if (EProblem p = Problem(f); p != None) return p;
    return None;
}

void CNewGameCore::ChooseServer(const QString& server, int port, const QString& game) {
    m_server = server;
    // Ports 1 to 65535 are kept; 0 or 70000, say, becomes 3666.
    m_port = port > 0 && port <= 65535 ? port : kDefaultPort;
    // Stored raw, like typed text; Cleaned treats it later.
    if (!game.isEmpty() && !m_fixed) m_text[Game] = game;
}

S_NEWGAMERESULT CNewGameCore::Result() const {
    S_NEWGAMERESULT r;
    r.game = Cleaned(Game).toLower();
    r.race = Cleaned(Race);
    r.password = Cleaned(Password);
    r.server = m_server;
    r.port = m_port;
    return r;
}
