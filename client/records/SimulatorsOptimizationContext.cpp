/*
 * Holds the sides and relations that optimisation scripts read, and hands each out through an
 * accessor made on first request. Replace swaps in new content and drops both accessors, so the
 * next request builds new ones.
 */
#include "client/records/SimulatorsOptimizationContext.h"

namespace {
// The description has no entry, so a script asking for it gets 0. GetMember treats any code but 0
// as the relations.
const NameTables::NameToCode kContextMembers{{u"sides", 0}, {u"relations", 1}};
}

void CSimulatorsOptimizationContext::Replace(const Sides& newSides, const Relations& newRelations,
                                             const QString& newDescription) {
    sidesAccess.Release();
    relationsAccess.Release();
    sides = newSides;
    relations = newRelations;
    description = newDescription;
}

void CSimulatorsOptimizationContext::GetMembers(S_VARIABLE& r) {
    SimulatorAccessDetail::NamesArray(r, kContextMembers);
}

void CSimulatorsOptimizationContext::GetMember(S_VARIABLE& r, const std::u16string& name) {
    auto it = kContextMembers.find(name);
    if (it == kContextMembers.end()) {
        r = S_VARIABLE(0.0f);
        return;
    }
    if (it->second == 0) {
        if (!sidesAccess) sidesAccess.Attach(new SidesAccess(&sides));
        r = S_VARIABLE(static_cast<IBasicAccess*>(sidesAccess.Get()));
    } else {
        if (!relationsAccess) relationsAccess.Attach(new RelationsAccess(&relations));
        r = S_VARIABLE(static_cast<IBasicAccess*>(relationsAccess.Get()));
    }
}
