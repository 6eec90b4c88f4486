#pragma once
// The figures and order lines of the group dialogs that break or kill ships
// ("B", "K"), give them away ("G") and send them to a planet ("S"), without a
// window. Each core works on copies of the groups that the caller read from
// the turn database; its order text is the dialog's only result. Plain values,
// one thread at a time.
#include <QString>
#include <QStringList>
#include <list>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"

// Shared figures of the family.
namespace GROUPFIGURES {
// Mass of one ship of the group with its present load.
float ShipMass(const DROP::S_DROPGROUP& g);
// Speed of the group with its present load.
float Speed(const DROP::S_DROPGROUP& g);
// Cargo capacity of one ship: (C + 0.05 C²) × cargo technology.
float ShipCapacity(const DROP::S_DROPGROUP& g);
// "%s (%d)": ship type name and group number.
QString Label(const DROP::S_DROPGROUP& g);
// A typed number of ships as the lists read it: non-numbers are 0, then held to 1..count.
int ClampShips(const QString& typed, int count);
// "%.02f" in the C locale.
QString Fixed2(double value);
// Turns of a trip (1 + the whole part of distance ÷ speed; 0 when the speed is not
// positive); distances wrap at the map size unless noWrap.
int TravelTurns(float fromX, float fromY, float toX, float toY, float speed, float mapSize, bool noWrap);
}  // namespace GROUPFIGURES

// Break or kill ships of one group.
class CGroupBreakCore {
public:
    CGroupBreakCore(const DROP::S_DROPGROUP& group, bool kill);
    int Ships() const { return m_Ships; }
    // An edit of the field (kept as typed; OK follows it).
    void EditShips(int ships) { m_Ships = ships; }
    // Leaving the field: below 0 is 0, above the group's count is the count.
    void LeaveShips(int ships);
    // A step: a result of 0 or less is 1, above the count is the count.
    void Step(int delta);
    bool OkEnabled() const;
    QString Title() const;
    // "K %d" when a kill takes the whole group, else "K|B %d %d"; no line end.
    QString OrderText() const;

private:
    DROP::S_DROPGROUP m_Group;
    bool m_Kill;
    int m_Ships = 1;
};

// Give groups (or some of their ships) to other races.
class CGroupGiftCore {
public:
    struct S_ROW {
        DROP::S_DROPGROUP group;
        int ships = 0;
        std::u16string recipient;
    };
    // Rows sorted by label; recipients are the races other than the own one,
    // without "_RIP" races and names that cannot stand as a word of an order.
    CGroupGiftCore(const std::list<DROP::S_DROPGROUP>& groups, const std::list<DROP::S_DROPRACE>& races,
                   const std::u16string& ownRace);
    const std::vector<S_ROW>& Rows() const { return m_Rows; }
    const QStringList& Recipients() const { return m_Recipients; }
    QString MassText(int row) const;
    void SetShipsText(int row, const QString& typed);
    // The race becomes the recipient of every given row (an unknown race is ignored).
    void SetRecipient(const std::vector<int>& rows, const QString& race);
    // The recipient all given rows share; empty when they differ or none is set.
    QString SharedRecipient(const std::vector<int>& rows) const;
    // "G %d %s\n" for whole groups, "G %d %s %d\n" for some ships; rows without a recipient write nothing.
    QString OrderText() const;

private:
    std::vector<S_ROW> m_Rows;
    QStringList m_Recipients;
};

// Send groups to one planet.
class CGroupSendCore {
public:
    struct S_ROW {
        DROP::S_DROPGROUP group;
        int ships = 0;
    };
    // The groups' route speed factor (furtherFigure) is the zone factor the caller set.
    CGroupSendCore(uint16_t turn, const std::vector<DROP::S_DROPGROUP>& groups, const DROP::S_DROPPLANET& destination,
                   uint32_t options, float mapSize);
    const std::vector<S_ROW>& Rows() const { return m_Rows; }
    // The name the "S" lines use: an unnamed planet, or one whose name cannot be
    // a word of an order, is written "#" and its number.
    const QString& DestinationName() const { return m_Destination; }
    QString MassText(int row) const;
    QString SpeedText(int row) const;
    // "%d(%d)": turns and arrival turn; empty for a group that cannot move.
    QString TimeText(int row) const;
    void SetShipsText(int row, const QString& typed);
    // Removes rows (indexes into Rows()); their groups are not sent.
    void Remove(std::vector<int> rows);
    // "S %d %s\n" or "S %d %s %d\n" for every remaining group that can move.
    QString OrderText() const;

private:
    float RowSpeed(int row) const;
    uint16_t m_Turn;
    std::vector<S_ROW> m_Rows;
    DROP::S_DROPPLANET m_Planet;
    QString m_Destination;
    uint32_t m_Options;
    float m_MapSize;
};

// Several groups killed whole without a dialog: one "K %d\n" per group.
QString KillGroupsText(const std::list<DROP::S_DROPGROUP>& groups);
