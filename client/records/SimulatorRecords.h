#pragma once
// The battle simulator's records of one group and of a relation between two
// sides, as the simulator's views, dialogs, batch worker and scripts share
// them. They are plain values guarded by the lock of the side that holds them
// (the simulator keeps one per side); nothing here locks.
//
// Each record is also a script object: S_GROUPINSIMULATOR answers "side",
// "enabled", "result", "group" and "description" and the methods "enable",
// "disable" and "setdescription"; its result answers "win", "alive" and
// "dead"; a relation answers "from", "to" and "state". Object answers point
// into the record, so a record must stay in place while a script run uses it.
#include <QString>
#include <cstdint>
#include <deque>

#include "client/foundation/SmartPtr.h"
#include "client/script/ObjectsAccess.h"
#include "client/turndata/DropRecords.h"

namespace DROP {
struct S_PROXYDROPGROUP;
}

// A group's result over a batch of simulated battles; in a side's batch
// totals the same record accumulates (ships, surviving mass, destroyed mass).
struct S_SIMULATOR_GROUP_RESULT : IObjectsAccess {
    S_SIMULATOR_GROUP_RESULT() = default;
    S_SIMULATOR_GROUP_RESULT(int32_t id, int32_t win, float alive, float dead)
        : id(id), win(win), alive(alive), dead(dead) {}

    void GetMembers(S_VARIABLE& result) override;
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;

    int32_t id = 0;   // not visible to scripts
    int32_t win = 0;  // average surviving ships
    float alive = 0;  // surviving share of mass, percent
    float dead = 0;   // destroyed share of mass, percent
};

struct S_GROUPINSIMULATOR : IObjectsAccess {
    // Out of line, as the destructor: the proxy's type is complete only there,
    // so its deletion is compiled once, with its destructor.
    S_GROUPINSIMULATOR();
    // Copies everything but the script proxy, which points into its own
    // record and is made again for the copy when a script asks for it.
    S_GROUPINSIMULATOR(const S_GROUPINSIMULATOR& other);
    S_GROUPINSIMULATOR& operator=(const S_GROUPINSIMULATOR& other);
    ~S_GROUPINSIMULATOR() override;

    // Mass of one ship: load / cargo technology (when above 0) + (guns + 1) x
    // weapons x 0.5 + shields + cargo + drive.
    float ShipMass() const;
    bool IsArmed() const { return data.shipType.armament > 0; }
    int32_t Ships() const { return data.group.ships; }
    int32_t Id() const { return result.id; }

    // Start of one simulated battle: remaining ships from the number of ships
    // (armed ones only for a type with guns) for an enabled group, 0 for a
    // disabled one; markSpecial marks types whose name begins with "_".
    void StartBattle(bool markSpecial);
    // One loss step: the next queued loss comes off both counts, neither below 0.
    void LossStep();

    void GetMembers(S_VARIABLE& result) override;
    void GetMethods(S_VARIABLE& result) override;
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;
    void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) override;
    int GetMethodParamCount(const std::u16string& name) override;

    DROP::S_DROPGROUP data;
    int32_t remaining = 0;
    int32_t remainingArmed = 0;
    uint8_t side = 0;
    bool enabled = true;
    bool specialType = false;
    S_SIMULATOR_GROUP_RESULT result;
    AUTO::CSmartPtr<DROP::S_PROXYDROPGROUP> proxy;  // made on a script's first "group"
    QString description;
    std::deque<int32_t> losses;  // queued by the battle engine, one per loss step
};

struct S_SIMULATOR_RELATION : IObjectsAccess {
    S_SIMULATOR_RELATION() = default;
    S_SIMULATOR_RELATION(uint8_t from, uint8_t to, int32_t state) : from(from), to(to), state(state) {}
    bool operator==(const S_SIMULATOR_RELATION& o) const { return from == o.from && to == o.to && state == o.state; }

    void GetMembers(S_VARIABLE& result) override;
    // An empty value of the map kind.
    void GetMethods(S_VARIABLE& result) override;
    // An unknown name answers the number 0.
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;

    uint8_t from = 0;
    uint8_t to = 0;
    int32_t state = 0;  // 0 none, 1 all, 2 and 3 one way
};

class CTableItem;
class CTableHeader;
// The groups table's row of a group: its five simulator cells, then the
// group's own columns. A cell whose column the table lacks is appended after
// the columns' cells, where no column shows it.
void FillSimulatorGroupRow(const S_GROUPINSIMULATOR& group, CTableItem& row, const CTableHeader& header);
