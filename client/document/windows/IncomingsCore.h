#pragma once
// The incomings window's data, without a display: the rows of the groups of
// other races flying towards the player's planets (with their arrival turns,
// filtered by the window's mode), and the suggest pane's comparison of the
// heaviest incoming group with a ship design of the player's choice (how
// heavy, fast, armed and protected the design is, how fast a planet builds
// it). Rows are read under the turn database's lock on the caller's thread.
#include <QString>
#include <QStringList>
#include <list>
#include <string>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/SmartPtr.h"
#include "client/turndata/DropRecords.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/ReaderRecords.h"
#include "client/widgets/WindowContext.h"

class CEvent;

struct S_INCOMINGROW {
    std::u16string origin, destination;                 // "#<number>" when the planet has no name
    int32_t originNumber = -1, destinationNumber = -1;  // -1: no such planet
    float distance = 0, speed = 0, mass = 0;
    int32_t arrival = 0;
    S_STORAGELINK link, destinationLink;
};

// The turn: at once for a group that does not move, else turn + trunc((distance - 0.005) / speed) + 1.
int32_t IncomingArrivalTurn(int32_t turn, float distance, float speed);

// The rows of the key's turn database; false when it is not open. The mode's
// first flag keeps only the groups bound for the selected planets (none while
// nothing is selected), its second hides the groups of mass 2 or less; a set
// abort event ends the walk early.
bool LoadIncomingRows(const AUTO::CSmartPtr<CGameDBRegistry>& gameData, const S_GAMEKEY& key,
                      const S_INCOMINGSVIEWMODE& mode, const std::list<S_SELECTIONITEM>& selection, CEvent* abort,
                      std::vector<S_INCOMINGROW>& rows);

// The figures of the suggest pane, as they are shown.
struct S_SUGGESTFIGURES {
    QString mass, speed, guns, defence, attack;  // "???" for a design without mass
    QString perTurn, turnsPerShip;               // "0.00" without production
    QString incomingMass, incomingSpeed;
    QString tech[4];
};

class CIncomingsSuggestCore {
public:
    CIncomingsSuggestCore(AUTO::CSmartPtr<CGameDBRegistry> gameData, const S_GAMEKEY& key);

    const S_GAMEKEY& Key() const { return m_Key; }
    // Race and planet names of the key's turn (dead races left out when the game says so).
    void Names(std::vector<std::u16string>& races, std::vector<std::u16string>& planets);
    QStringList ShipTypesOf(const std::u16string& race);

    // Each answers false (nothing changed) when the turn database is not open or the object is not found.
    bool ChooseRace(const std::u16string& race);
    bool ChooseShipType(const std::u16string& race, const std::u16string& type);
    // Production per turn: a tenth of the planet's free production, rounded to hundredths.
    bool ChoosePlanet(const std::u16string& planet);
    // What the tables below the pane hand it: a group (the candidate, its number of
    // ships kept), a race (its technologies), a ship type (the design, its owner's
    // technologies) and a planet (its production).
    void TakeGroup(const DROP::S_DROPGROUP& group);
    void TakeRace(const DROP::S_DROPRACE& race);
    void TakeShipType(const DROP::S_DROPSHIPTYPE& type);
    void TakePlanet(const DROP::S_DROPPLANET& planet);
    // The heaviest (the first of equally heavy ones); answers its origin's
    // name, empty for an empty list (nothing changes).
    std::u16string TakeIncomings(const std::vector<S_INCOMINGITEM>& groups);
    // The incoming groups of the links in the pane's turn (those that can be read).
    std::vector<S_INCOMINGITEM> ReadIncomings(const std::vector<S_STORAGELINK>& links);
    // A turn whose database (revision 0, same race) is not open is refused.
    bool SetTurn(int32_t turn);
    // Below 1 is refused.
    bool SetShips(int32_t ships);

    S_SUGGESTFIGURES Figures() const;
    float ProductionPerTurn() const { return m_Production; }
    void SetProductionPerTurn(float p) { m_Production = p; }
    const DROP::S_DROPGROUP& Candidate() const { return m_Candidate; }
    const S_INCOMINGITEM& Incoming() const { return m_Incoming; }

private:
    AUTO::CSmartPtr<CGameDB> Database() const;
    AUTO::CSmartPtr<CGameDBRegistry> m_GameData;
    S_GAMEKEY m_Key;
    S_INCOMINGITEM m_Incoming;
    DROP::S_DROPGROUP m_Candidate;
    float m_Production = 0;
};
