#pragma once
// The fleet manipulations dialog's rules without a window: groups (or some of
// their ships) are moved into another fleet, a new fleet or out of any fleet;
// the fleets' speeds follow every move; OK writes "J" (join) and "B" (leave)
// lines for the groups whose fleet changed. Works on copies the caller read
// from the turn database; one thread at a time.
#include <QString>
#include <QStringList>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "client/turndata/DropRecords.h"

class CFleetManipulationsCore {
public:
    struct S_ROW {
        DROP::S_DROPGROUP group;
        int ships = 0;
        std::u16string fleet;  // the fleet the row puts the group in; empty: none
    };
    struct S_COMBOSTATE {
        bool enabled = false;
        QStringList choices;
        QString text;
    };

    // groups: the listed groups; fleets: the race's fleets at those groups'
    // planets; options bit 0x1: fleets carry their slower ships (one body).
    CFleetManipulationsCore(const std::list<DROP::S_DROPGROUP>& groups, const std::vector<DROP::S_DROPFLEET>& fleets,
                            uint32_t options);

    // Rows sorted by their label "%s (%d)".
    const std::vector<S_ROW>& Rows() const { return m_Rows; }
    QString MassText(int row) const;
    // The speed of the row's fleet, or of the group alone when it names none.
    QString SpeedText(int row) const;
    void SetShipsText(int row, const QString& typed);
    // Puts the rows into the named fleet where the rules allow; false when no row changed.
    bool SetFleet(const std::vector<int>& rows, const QString& name);
    // The working fleets at a planet that hold groups.
    QStringList FleetsAt(const std::u16string& planet) const;
    // The fleet box for the selected rows.
    S_COMBOSTATE ComboState(const std::vector<int>& rows) const;
    // J and B lines for the rows whose fleet changed, in row order.
    QString OrderText() const;

    // A typed fleet name as the game takes it: blanks trimmed, inner white space
    // as "_"; "-", "max", "ship" (any case), empty names and names that begin
    // with a digit mean no fleet (empty).
    static QString FleetName(const QString& typed);

private:
    void Recompute();

    std::vector<S_ROW> m_Rows;
    std::map<std::u16string, DROP::S_DROPFLEET> m_Base, m_Working;
    uint32_t m_Options;
};
