// The game settings exchanged with the options dialog, and closing the game.
#include <QString>

#include "client/document/ZELKDoc.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "platform/Archive.h"

// ---- game settings -------------------------------------------------------------------------

S_GAMESETTINGS CGameParts::GetGameSettings() const {
    S_GAMESETTINGS s;
    auto registry = GameData().Registry();
    // Without a registry the options read as 0.
    s.options = registry ? registry->GetOptions() : 0;
    s.background = Data().m_BackgroundImage.Get();
    s.ai = Data().m_AISettings.Get();
    s.schedule = Data().GetSchedule();
    s.connection = Data().GetConnectionMode();
    s.races = Races().All();
    s.colors = Descriptions().AllColors();
    return s;
}

// Works without a registry or a transport: the options are then not stored or the transport calls
// are skipped, and the other settings still take effect.
void CGameParts::SetGameSettings(const S_GAMESETTINGS& s) {
    Descriptions().SetAllColors(s.colors);
    Data().m_BackgroundImage.Set(s.background);
    Data().m_AISettings.Set(s.ai);
    Data().SetSchedule(s.schedule);
    if (auto registry = GameData().Registry()) registry->SetOptions(s.options);
    IDocumentTransport* transport = m_Host.Transport();
    const std::u16string game = Paths().GetGameName();
    bool changed;
    {
        // Comparing and replacing share one lock, so no other thread holding to it can change the
        // mode in between. The transport is called only after the lock is released.
        CObjectLock lock(&Data().m_ConnectionMode);
        CMemStream a, b;
        CArchive aa(a, CArchive::store), bb(b, CArchive::store);
        S_TRANSPORT_CONNECTION_MODE mine = Data().m_ConnectionMode.Value(), theirs = s.connection;
        // Both modes are serialized into memory and compared byte for byte, so only a difference
        // in what Serialize writes counts as a change.
        mine.Serialize(aa);
        theirs.Serialize(bb);
        changed = a.Bytes() != b.Bytes();
        Data().m_ConnectionMode.Value() = s.connection;
    }
    if (changed && transport) transport->UpdateConfig(game, s.connection);
    Races().SetAll(s.races);
    if (transport) {
        std::vector<S_TRANSPORT_RACE_INFORMATION> races;
        // Hidden races stay in the game through SetAll above but are left out of the list the
        // transport gets.
        for (const auto& r : s.races)
            if (!r.hidden) races.push_back(r.info);
        transport->UpdateRaces(game, races);
    }
    SetModifiedFlag();
    // The views show the new colours and the map its new background picture.
    Windows().Post([](IDocumentUi& ui) { ui.TurnDataChanged(); });
}

// ---- closing -------------------------------------------------------------------------------

void CZELKDoc::OnCloseGame() {
    // Only a Yes to the first question leads to the second, and only a Yes there sets
    // m_DeleteLocalOnClose, which OnCloseDocument acts on. Other answers still close the game.
    // While the personal server is busy neither question is asked.
    const std::u16string game = Paths().GetGameName();
    const QString path = Paths().GetPathName();
    bool remove = false;
    if (Data().m_nServerKind == 1 && !m_Host.PersonalServerBusy())
        remove = m_Host.Ask(
                     STRID::RemoveGameFromServerQuestion,
                     QStringLiteral("Remove the game %1 from the personal server as well?").arg(WStringToCString(game)),
                     EAnswer::Cancel) == EAnswer::Yes;
    m_Host.CloseOnServer(game, path, remove);
    if (remove)
        m_DeleteLocalOnClose =
            m_Host.Ask(kDeleteLocalDataQuestion,
                       QStringLiteral("Also delete the turns, mail and notes of %1 from this computer? "
                                      "This cannot be undone.")
                           .arg(WStringToCString(game)),
                       EAnswer::No) == EAnswer::Yes;
    OnCloseDocument();
}

void CZELKDoc::OnCloseDocument() {
    // Lines the windows posted just before the close are written into the turn first.
    Orders().FlushOrders();
    const std::u16string game = Paths().GetGameName();
    if (IDocumentTransport* transport = m_Host.Transport()) transport->CloseGame(game);
    // Saving comes before the deletion below; the other way round it could write files again for a
    // game just deleted.
    SaveModified();
    if (m_DeleteLocalOnClose) {
        // Cleared before the deletion, so a further close does not ask for it a second time.
        m_DeleteLocalOnClose = false;
        m_Host.DeleteGameData(game, Paths().GetPathName());
    }
}
