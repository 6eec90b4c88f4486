#pragma once
// The scenario forms of races, planets and teams, written through a scenario
// storage node. The node type is the scenario engine's storage interface (or
// any type with its WriteReal/WriteInteger/WriteString/AddChild/SetText
// operations); the kernel does not link the scenario engine, so these are
// templates instantiated by their callers.
#include <string>

#include "server/kernel/Game.h"
#include "server/kernel/KernelTables.h"

namespace VORLAX_KERNEL {

template <class Storage>
void Race::SaveTechToStorage(Storage& node) const {
    node.WriteReal(u"drive", drive);
    node.WriteReal(u"weapons", weapons);
    node.WriteReal(u"shields", shields);
    node.WriteReal(u"cargo", cargo);
}

template <class Storage>
void Race::SaveToStorage(Storage& node) const {
    SaveTechToStorage(node);
    const Game* game = GetParent();
    node.WriteString(u"id", idText);
    node.WriteString(u"name", name);
    node.WriteString(u"password", password);
    node.WriteString(u"codepage", codepage);
    node.WriteString(u"archive", pack);
    node.WriteString(u"teamname", game ? game->GetTeamName(team) : std::string());
    node.WriteString(u"type", std::string("player"));
}

template <class Storage>
void Planet::SavePosition(Storage& node) const {
    node.WriteReal(u"X", x);
    node.WriteReal(u"Y", y);
}

template <class Storage>
void Planet::SaveToScenario(Storage& node) const {
    SavePosition(node);
    node.WriteReal(u"res", resources);
    node.WriteReal(u"size", size);
    node.WriteString(u"name", name);
    node.WriteReal(u"pop", population);
    node.WriteReal(u"ind", industry);
    node.WriteReal(u"L", L);
    std::u16string_view kindName = ProductionKindName(productionKind);
    if (!kindName.empty()) node.WriteString(u"prod_type", std::u16string(kindName));
    node.WriteString(u"prod_name", productionSubject);
    node.WriteInteger(u"idx3", kind);
    node.WriteInteger(u"owner", owner);
    node.WriteReal(u"mat", materials);
    node.WriteReal(u"cap", capital);
    node.WriteReal(u"col", colonists);
}

template <class Storage>
void STeam::SaveToStorage(Storage& node) const {
    node.WriteString(u"name", name);
    for (int32_t member : members) {
        auto child = node.AddChild(u"id", true);
        std::string digits = std::to_string(member);
        child->SetText(std::u16string(digits.begin(), digits.end()));
    }
}

}  // namespace VORLAX_KERNEL
