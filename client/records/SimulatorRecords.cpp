/*
 * Gives scripts named access to simulator groups, their results and relations, keeps a group's
 * ship counts during a battle, and fills the groups table. A script's name is turned into a code
 * by a table, and a switch on that code picks the value or action. StartBattle sets the counts
 * from the group's data, after which each LossStep takes one number from the queued losses.
 * Scripts get the group's own result and a proxy on its own data, so both depend on the group
 * staying alive.
 */
#include "client/records/SimulatorRecords.h"

#include <algorithm>

#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/Text.h"
#include "client/script/SimulatorAccess.h"
#include "client/script/TableHeader.h"
#include "client/script/TableItem.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"
#include "client/turndata/tools/DropProxies.h"

namespace {

using NameToCode = NameTables::NameToCode;

// The numbers in these tables are the case labels of the switches below. A name added here without
// its case ends in the kInternal exception.
const NameToCode kResultMembers{{u"win", 0}, {u"alive", 1}, {u"dead", 2}};
const NameToCode kGroupMembers{{u"side", 0}, {u"enabled", 1}, {u"result", 2}, {u"group", 3}, {u"description", 4}};
const NameToCode kGroupMethods{{u"enable", 0}, {u"disable", 1}, {u"setdescription", 2}};
const NameToCode kRelationMembers{{u"from", 0}, {u"to", 1}, {u"state", 2}};

// Only setdescription, code 2, takes an argument. The listed signatures, the reported count and
// the check in CallMethod all use this function, so they cannot disagree.
int GroupMethodParams(int32_t code) { return code == 2 ? 1 : 0; }

}  // namespace

// ---- Group result -----------------------------------------------------------------------

void S_SIMULATOR_GROUP_RESULT::GetMembers(S_VARIABLE& r) { SimulatorAccessDetail::NamesArray(r, kResultMembers); }

void S_SIMULATOR_GROUP_RESULT::GetMember(S_VARIABLE& r, const std::u16string& name) {
    switch (SimulatorAccessDetail::Code(kResultMembers, name, ScriptErrors::kInvalidMember)) {
        case 0:
            // The win figure is converted to float here, while the table row shows it as an
            // integer.
            r = S_VARIABLE(float(win));
            return;
        case 1:
            r = S_VARIABLE(alive);
            return;
        case 2:
            r = S_VARIABLE(dead);
            return;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

// ---- Group ------------------------------------------------------------------------------

S_GROUPINSIMULATOR::S_GROUPINSIMULATOR(const S_GROUPINSIMULATOR& o)
    : IObjectsAccess(o),
      data(o.data),
      remaining(o.remaining),
      remainingArmed(o.remainingArmed),
      side(o.side),
      enabled(o.enabled),
      specialType(o.specialType),
      result(o.result),
      description(o.description),
      losses(o.losses) {}

// The proxy is not taken from o, because it is built on the address of o.data and would show the
// other group. This group's own proxy is released as well, and the next request for "group" builds
// a new one.
S_GROUPINSIMULATOR& S_GROUPINSIMULATOR::operator=(const S_GROUPINSIMULATOR& o) {
    if (this == &o) return *this;
    data = o.data;
    remaining = o.remaining;
    remainingArmed = o.remainingArmed;
    side = o.side;
    enabled = o.enabled;
    specialType = o.specialType;
    result = o.result;
    proxy.Release();
    description = o.description;
    losses = o.losses;
    return *this;
}

S_GROUPINSIMULATOR::S_GROUPINSIMULATOR() = default;
S_GROUPINSIMULATOR::~S_GROUPINSIMULATOR() = default;

float S_GROUPINSIMULATOR::ShipMass() const { return float(FORMULA::ShipMass(data.shipType, data.group)); }

// An enabled group of 12 armed ships starts with 12 and 12, an unarmed one with 12 and 0. The
// counts are zeroed first, so a disabled group takes part with no ships; it returns early and
// keeps its earlier specialType.
void S_GROUPINSIMULATOR::StartBattle(bool markSpecial) {
    remaining = 0;
    remainingArmed = 0;
    if (!enabled) return;
    remaining = Ships();
    if (IsArmed()) remainingArmed = Ships();
    // The test for an empty name must come before its first character is read.
    specialType = markSpecial && !data.shipTypeName.empty() && data.shipTypeName[0] == u'_';
}

// One queued number is used per call and lowers both counts. With 5 ships left and a loss of 7 the
// result is 0, not -2. Once the queue is empty, further calls change nothing.
void S_GROUPINSIMULATOR::LossStep() {
    if (losses.empty()) return;
    const int32_t loss = losses.front();
    losses.pop_front();
    remaining = std::max(0, remaining - loss);
    remainingArmed = std::max(0, remainingArmed - loss);
}

void S_GROUPINSIMULATOR::GetMembers(S_VARIABLE& r) { SimulatorAccessDetail::NamesArray(r, kGroupMembers); }

void S_GROUPINSIMULATOR::GetMethods(S_VARIABLE& r) {
    SimulatorAccessDetail::SignaturesArray(r, kGroupMethods, &GroupMethodParams);
}

void S_GROUPINSIMULATOR::GetMember(S_VARIABLE& r, const std::u16string& name) {
    switch (SimulatorAccessDetail::Code(kGroupMembers, name, ScriptErrors::kInvalidMember)) {
        case 0:
            r = S_VARIABLE(CSimulatorSideConverter::ToText(side));
            return;
        case 1:
            r = S_VARIABLE(enabled ? 1.0f : 0.0f);
            return;
        case 2:
            // The script receives a pointer to the result inside this group, not a copy, so it
            // sees later changes to the figures.
            r = S_VARIABLE(static_cast<IBasicAccess*>(&result));
            return;
        case 3:
            // The proxy is made on first use and kept, so repeated requests return the same object
            // until an assignment or a load releases it.
            if (!proxy) proxy.Attach(new DROP::S_PROXYDROPGROUP(&data));
            r = S_VARIABLE(static_cast<IBasicAccess*>(proxy.Get()));
            return;
        case 4:
            r = S_VARIABLE(description.toStdU16String());
            return;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

void S_GROUPINSIMULATOR::CallMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    const int32_t code = SimulatorAccessDetail::Code(kGroupMethods, name, ScriptErrors::kInvalidMethod);
    // This check must precede the switch, because setdescription reads args[0] without testing
    // that it exists.
    if (int(args.size()) != GroupMethodParams(code)) throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
    switch (code) {
        case 0:
            enabled = true;
            break;
        case 1:
            enabled = false;
            break;
        case 2:
            description = WStringToCString(args[0].GetString());
            break;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
    // All three methods answer 0, so a script cannot tell from the value what was changed.
    r = S_VARIABLE(0.0f);
}

int S_GROUPINSIMULATOR::GetMethodParamCount(const std::u16string& name) {
    return GroupMethodParams(SimulatorAccessDetail::Code(kGroupMethods, name, ScriptErrors::kInvalidMethod));
}

// ---- Relation ---------------------------------------------------------------------------

void S_SIMULATOR_RELATION::GetMembers(S_VARIABLE& r) { SimulatorAccessDetail::NamesArray(r, kRelationMembers); }

// A relation has no methods, so the answer is an empty map.
void S_SIMULATOR_RELATION::GetMethods(S_VARIABLE& r) { r = S_VARIABLE(VK_MAP); }

// Unlike the result and the group, a relation answers an unknown name with 0 instead of raising an
// error, so a misspelt member in a script goes unnoticed.
void S_SIMULATOR_RELATION::GetMember(S_VARIABLE& r, const std::u16string& name) {
    auto it = kRelationMembers.find(name);
    if (it == kRelationMembers.end()) {
        r = S_VARIABLE(0.0f);
        return;
    }
    switch (it->second) {
        case 0:
            r = S_VARIABLE(CSimulatorSideConverter::ToText(from));
            return;
        case 1:
            r = S_VARIABLE(CSimulatorSideConverter::ToText(to));
            return;
        case 2:
            r = S_VARIABLE(SimulatorRelationStateName(state));
            return;
        default:
            throw CPostfixProcException(ScriptErrors::kInternal);
    }
}

// ---- Groups table row -------------------------------------------------------------------

void FillSimulatorGroupRow(const S_GROUPINSIMULATOR& group, CTableItem& row, const CTableHeader& header) {
    // The columns' cells exist first, so that cells appended for missing columns come after them.
    int lastCell = -1;
    // For columns with cell indexes 0, 4 and 2 this finds 4, and asking for that cell once makes
    // room for all of them. With no columns it stays -1 and the request is skipped.
    for (const S_TABLECELLHEADER& column : header.m_columns) lastCell = std::max(lastCell, int(column.m_cellIndex));
    if (lastCell >= 0) row.GetCell(lastCell);
    // A missing column is not filtered out here: the index goes to GetCell as it was returned,
    // unlike in the race history row.
    auto cell = [&](int id) -> S_TABLECELL& { return row.GetCell(header.GetCellIndex(id)); };
    cell(STRID::SimSurvivors).SetInt(group.result.win);
    cell(COLUMNID::SurvivingShare).SetFloat(group.result.alive);
    cell(STRID::SimDestroyedShare).SetFloat(group.result.dead);
    cell(STRID::SimSideEnabled).SetInt(group.enabled ? 1 : 0);
    cell(COLUMNID::Description).SetText(group.description.toStdU16String());
    // The cells from the game data are filled last, so where both write the same cell, this value
    // remains.
    FillGroupRowCells(group.data, row, header);
}
