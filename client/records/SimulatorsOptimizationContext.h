#pragma once
// What a script of the simulator's optimisation runs sees: the sides by side
// number, the relations between them and a description. As a script object
// it answers "sides" (a map accessor, keys written as side letters) and
// "relations" (an array accessor); both are made on first use and dropped
// whenever the context is replaced, so scripts get fresh ones. Guarded by the
// simulator's lock of the context; nothing here locks.
#include <QString>
#include <map>
#include <vector>

#include "client/records/SimulatorSide.h"

class CSimulatorsOptimizationContext : public IObjectsAccess {
public:
    using Sides = std::map<uint8_t, CSimulatorSide>;
    using Relations = std::vector<S_SIMULATOR_RELATION>;
    using SidesAccess = CMapWithObjectsAccess<Sides, 2, CSimulatorSideConverter>;
    using RelationsAccess = CArrayWithObjectsAccess<Relations, 1>;

    CSimulatorsOptimizationContext() = default;
    CSimulatorsOptimizationContext(const CSimulatorsOptimizationContext& other) {
        Replace(other.sides, other.relations, other.description);
    }
    CSimulatorsOptimizationContext& operator=(const CSimulatorsOptimizationContext& other) {
        if (this != &other) Replace(other.sides, other.relations, other.description);
        return *this;
    }

    // Replaces the whole context and drops the cached accessors.
    void Replace(const Sides& newSides, const Relations& newRelations, const QString& newDescription);

    void GetMembers(S_VARIABLE& result) override;
    // An unknown name answers the number 0.
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;

    Sides sides;
    Relations relations;
    QString description;
    AUTO::CSmartPtr<SidesAccess> sidesAccess;
    AUTO::CSmartPtr<RelationsAccess> relationsAccess;
};
