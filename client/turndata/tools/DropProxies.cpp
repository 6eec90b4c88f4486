/*
 * Lets scripts read and change game records by name. A proxy looks a name up in its own table,
 * where the code found picks a field, and passes unknown names on to its base proxies; the public
 * slots turn a final false into a script error. Proxies keep pointers into the records they are
 * built on, so a setter changes the record at once and the record must outlive its proxy.
 * S_PROXYDROPGROUP sits on top: it is a group proxy itself and hands out proxies for the ship
 * type, planet and owner of the copied group.
 */
#include "client/turndata/tools/DropProxies.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>

#include "client/script/PostfixProcException.h"
#include "client/turndata/GameFormulas.h"
#include "client/turndata/ShipFormulas.h"

namespace DROP {

// The offsets the scripts have always read.
static_assert(offsetof(S_GROUPTECHSTATE, x) == 16 && offsetof(S_GROUPTECHSTATE, number) == 42 &&
              offsetof(S_GROUPTECHSTATE, ships) == 46 && offsetof(S_GROUPTECHSTATE, shipsLeft) == 50 &&
              offsetof(S_GROUPTECHSTATE, cargo) == 54 && offsetof(S_GROUPTECHSTATE, range) == 70 &&
              offsetof(S_GROUPTECHSTATE, load) == 74 && offsetof(S_GROUPTECHSTATE, speed) == 78 &&
              offsetof(S_GROUPTECHSTATE, state) == 82);
// The ship type proxy uses the bare number 22 for this field, so a changed record layout must stop
// the build here and not yield wrong figures.
static_assert(offsetof(S_SHIPTYPERECORD, armament) == 22);
// The planet proxy reads its figures through a table of these numbers; ownMass is also where its
// mass part starts.
static_assert(offsetof(S_PLANETSTATE, ownMass) == 8 && offsetof(S_PLANETSTATE, number) == 50 &&
              offsetof(S_PLANETSTATE, size) == 66 && offsetof(S_PLANETSTATE, population) == 70 &&
              offsetof(S_PLANETSTATE, industry) == 74 && offsetof(S_PLANETSTATE, resources) == 78 &&
              offsetof(S_PLANETSTATE, capital) == 82 && offsetof(S_PLANETSTATE, materials) == 86 &&
              offsetof(S_PLANETSTATE, colonists) == 90 && offsetof(S_PLANETSTATE, freeProduction) == 94);
// The race proxy reads planets and quitAfter as 16-bit words, which is why they lie two bytes
// apart.
static_assert(offsetof(S_RACESTATE, votes) == 28 && offsetof(S_RACESTATE, population) == 32 &&
              offsetof(S_RACESTATE, industry) == 36 && offsetof(S_RACESTATE, planets) == 40 &&
              offsetof(S_RACESTATE, quitAfter) == 42 && offsetof(S_RACESTATE, relation) == 44 &&
              offsetof(S_RACESTATE, groupMass) == 94 && offsetof(S_RACESTATE, massLost) == 98);

namespace {

using NameTable = std::map<std::u16string, int>;

// The codes are float slots, so code × 4 is the byte offset: shields is slot 2 at byte 8. Lookup
// is case-sensitive and the names are lower case.
const NameTable kTechMembers{{u"drive", 0}, {u"weapon", 1}, {u"shields", 2}, {u"cargo", 3}};
// The codes must equal those of kTechMembers, or a setter would write another slot than the one
// its member reads.
const NameTable kTechMethods{{u"setdrive", 0}, {u"setweapon", 1}, {u"setshields", 2}, {u"setcargo", 3}};
const NameTable kCoordinateMembers{{u"x", 0}, {u"y", 1}};
const NameTable kMassMembers{{u"your", 0}, {u"friend", 1}, {u"enemy", 2}};
// The codes are the case labels of S_PROXYGROUP::TryMember; a new name needs a new case there,
// else reading it raises the internal error.
const NameTable kGroupMembers{{u"id", 0},          {u"shipsnum", 1}, {u"survived", 2}, {u"cargotype", 3},
                              {u"cargoweight", 4}, {u"range", 5},    {u"speed", 6},    {u"state", 7}};
const NameTable kGroupMethods{{u"setshipsnum", 0}};
const NameTable kShipTypeMembers{{u"arm", 0}, {u"name", 1}, {u"mass", 2}};
const NameTable kShipTypeMethods{{u"setarm", 0}};
// Codes from 3 on are indices into the offset table of S_PROXYPLANET::TryMember, so both have to
// change together.
const NameTable kPlanetMembers{{u"name", 0}, {u"mass", 1}, {u"id", 2},  {u"size", 3}, {u"pop", 4}, {u"ind", 5},
                               {u"res", 6},  {u"cap", 7},  {u"col", 8}, {u"mat", 9},  {u"l", 10}};
const NameTable kRaceMembers{{u"name", 0},  {u"votes", 1},      {u"pop", 2},
                             {u"ind", 3},   {u"planetsnum", 4}, {u"willleave", 5},
                             {u"state", 6}, {u"allmass", 7},    {u"lostinbattlesmass", 8}};
const NameTable kDropGroupMembers{{u"type", 0}, {u"race", 1},   {u"planet", 2}, {u"fleetname", 3},
                                  {u"mass", 4}, {u"attack", 5}, {u"defence", 6}};
const NameTable kNoNames;

const std::map<int32_t, std::u16string> kCargoKinds{{0, u"CAP"}, {1, u"MAT"}, {2, u"COL"}, {3, u"EMP"}};
// Codes 6 to 8 have no text. GroupStateText returns an empty string for them, which the group
// proxy turns into the number 0.
const std::map<int32_t, std::u16string> kGroupStates{{0, u"inorbit"},   {1, u"launched"}, {2, u"inspace"},
                                                     {3, u"upgrade"},   {4, u"inbattle"}, {5, u"outofbattle"},
                                                     {9, u"frombattle"}};
// Scripts compare against these texts as they are spelled, so changing a spelling changes what
// scripts see.
const std::map<int32_t, std::u16string> kRelations{{0, u"war"}, {1, u"pease"}, {2, u"-"}};

const std::u16string& TextOf(const std::map<int32_t, std::u16string>& table, int32_t code) {
    // Static, because the function returns a reference that must stay valid for codes outside the
    // table.
    static const std::u16string empty;
    auto it = table.find(code);
    return it == table.end() ? empty : it->second;
}

// Returns -1 for an unknown name. The tables hold no negative codes, so callers can use -1 as the
// sign to ask a base proxy.
int Code(const NameTable& table, const std::u16string& name) {
    auto it = table.find(name);
    return it == table.end() ? -1 : it->second;
}

void AddKeys(const NameTable& table, std::vector<std::u16string>& out) {
    for (const auto& [name, code] : table) out.push_back(name);
}

void AddSignatures(const NameTable& table, std::vector<std::u16string>& out) {
    // The count is fixed at 1 because the setters in these tables all take one argument. A method
    // with another count would need it stored in the table.
    for (const auto& [name, code] : table) out.push_back(IObjectsAccess::MethodSignature(name, 1));
}

S_VARIABLE Number(float v) { return S_VARIABLE(v); }
// Hands a nested proxy to the script by pointer, so that type, race, planet and mass can be asked
// for members in turn.
S_VARIABLE Object(IObjectsAccess* o) { return S_VARIABLE(static_cast<IBasicAccess*>(o)); }
// Being noreturn, it can end a switch in a function that must return a value.
[[noreturn]] void Internal() { throw CPostfixProcException(ScriptErrors::kInternal); }

}  // namespace

const std::u16string& CargoKindText(int32_t code) { return TextOf(kCargoKinds, code); }
const std::u16string& GroupStateText(int32_t code) { return TextOf(kGroupStates, code); }
const std::u16string& RelationText(int32_t code) { return TextOf(kRelations, code); }

// ---- ProxyHelper ------------------------------------------------------------------------

float ProxyHelper::ReadFloat(const uint8_t* base, size_t offset) {
    float v;
    // Copies bytes instead of casting the pointer, because fields lie at offsets such as 42 and
    // 70, which are not multiples of four.
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
void ProxyHelper::WriteFloat(uint8_t* base, size_t offset, float value) {
    std::memcpy(base + offset, &value, sizeof value);
}
int32_t ProxyHelper::ReadInt(const uint8_t* base, size_t offset) {
    int32_t v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
void ProxyHelper::WriteInt(uint8_t* base, size_t offset, int32_t value) {
    std::memcpy(base + offset, &value, sizeof value);
}
uint16_t ProxyHelper::ReadWord(const uint8_t* base, size_t offset) {
    uint16_t v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
// Turns a script number into a whole count: 2.4 becomes 2, and 2.5 becomes 3 as 2.5 + 0.5 is cut
// to 3. The sum is formed in double so that adding the half does not itself round in float.
int32_t ProxyHelper::Rounded(float value) {
    const double r = std::trunc(double(value) + 0.5);
    // The negated test is true for NaN as well as for values at or below the lower bound; r != r
    // then tells them apart, giving 0 for NaN.
    if (!(r > double(INT32_MIN))) return r != r ? 0 : INT32_MIN;
    // Clamps before converting, since converting a double outside the range of int32_t is
    // undefined behaviour. A script value of 3e9 becomes 2147483647.
    return r >= double(INT32_MAX) ? INT32_MAX : int32_t(r);
}
void ProxyHelper::CheckArgs(const VARIABLE_LIST& args, int count) {
    if (int(args.size()) != count) throw CPostfixProcException(ScriptErrors::kInvalidParamCount);
}
// Takes the names by value, so it can sort them in place and move them into the result. AddNames
// appends one table after another, and sorting here merges the names of a proxy and its bases into
// one order.
void ProxyHelper::SortedArray(S_VARIABLE& result, std::vector<std::u16string> names) {
    std::sort(names.begin(), names.end());
    result = S_VARIABLE(VK_ARRAY);
    result.GetElements() = std::move(names);
}

// The public slots of every proxy, over its Try* resolution.
#define ZELK_PROXY_SLOT_BODIES(CLASS)                                                                  \
    void CLASS::GetMembers(S_VARIABLE& result) {                                                       \
        std::vector<std::u16string> members, methods;                                                  \
        AddNames(members, methods);                                                                    \
        SortedArray(result, std::move(members));                                                       \
    }                                                                                                  \
    void CLASS::GetMethods(S_VARIABLE& result) {                                                       \
        std::vector<std::u16string> members, methods;                                                  \
        AddNames(members, methods);                                                                    \
        SortedArray(result, std::move(methods));                                                       \
    }                                                                                                  \
    void CLASS::GetMember(S_VARIABLE& result, const std::u16string& name) {                            \
        if (!TryMember(result, name)) throw CPostfixProcException(ScriptErrors::kInvalidMember);       \
    }                                                                                                  \
    void CLASS::CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) {      \
        if (!TryMethod(result, name, args)) throw CPostfixProcException(ScriptErrors::kInvalidMethod); \
    }                                                                                                  \
    int CLASS::GetMethodParamCount(const std::u16string& name) { return std::max(0, TryParamCount(name)); }

// ---- Technologies -----------------------------------------------------------------------

ZELK_PROXY_SLOT_BODIES(S_PROXYTECHSTATE)
bool S_PROXYTECHSTATE::TryMember(S_VARIABLE& r, const std::u16string& name) {
    // An unknown name returns false and does not throw, so that a derived proxy can try its next
    // base; the error is raised in GetMember once no table knows the name.
    const int code = Code(kTechMembers, name);
    if (code < 0) return false;
    r = Number(ReadFloat(m_tech, size_t(code) * 4));
    return true;
}
bool S_PROXYTECHSTATE::TryMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    const int code = Code(kTechMethods, name);
    if (code < 0) return false;
    // Checked after the name, so a wrong count is reported as such only for a method that exists,
    // and before the write, so a failed call leaves the record unchanged.
    CheckArgs(args, 1);
    // The result is the old value and has to be read before the write below.
    r = Number(ReadFloat(m_tech, size_t(code) * 4));
    WriteFloat(m_tech, size_t(code) * 4, args[0].GetNumber());
    return true;
}
// The -1 tells a derived proxy that the name is unknown here; GetMethodParamCount clamps it to 0
// for the script.
int S_PROXYTECHSTATE::TryParamCount(const std::u16string& name) { return Code(kTechMethods, name) < 0 ? -1 : 1; }
void S_PROXYTECHSTATE::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kTechMembers, members);
    AddSignatures(kTechMethods, methods);
}

// ---- Coordinates and masses ---------------------------------------------------------------

ZELK_PROXY_SLOT_BODIES(S_PROXYCOORDINATE)
bool S_PROXYCOORDINATE::TryMember(S_VARIABLE& r, const std::u16string& name) {
    const int code = Code(kCoordinateMembers, name);
    if (code < 0) return false;
    r = Number(ReadFloat(m_point, size_t(code) * 4));
    return true;
}
// Coordinates can be read but not set: false here ends as the invalid method error, unless a
// derived proxy has handled the name first.
bool S_PROXYCOORDINATE::TryMethod(S_VARIABLE&, const std::u16string&, VARIABLE_LIST&) { return false; }
int S_PROXYCOORDINATE::TryParamCount(const std::u16string&) { return -1; }
void S_PROXYCOORDINATE::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>&) {
    AddKeys(kCoordinateMembers, members);
}

ZELK_PROXY_SLOT_BODIES(S_PROXYMASS)
bool S_PROXYMASS::TryMember(S_VARIABLE& r, const std::u16string& name) {
    const int code = Code(kMassMembers, name);
    if (code < 0) return false;
    // Expects three floats in a row at m_mass, in the order of kMassMembers. The planet proxy
    // supplies them from ownMass on.
    r = Number(ReadFloat(m_mass, size_t(code) * 4));
    return true;
}
bool S_PROXYMASS::TryMethod(S_VARIABLE&, const std::u16string&, VARIABLE_LIST&) { return false; }
int S_PROXYMASS::TryParamCount(const std::u16string&) { return -1; }
void S_PROXYMASS::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>&) {
    AddKeys(kMassMembers, members);
}

// ---- Group record -------------------------------------------------------------------------

S_PROXYGROUP::S_PROXYGROUP(S_GROUPTECHSTATE* group)
    : S_PROXYTECHSTATE(group),
      S_PROXYCOORDINATE(reinterpret_cast<uint8_t*>(group) + offsetof(S_GROUPTECHSTATE, x)),
      m_group(reinterpret_cast<uint8_t*>(group)) {}

// Both bases bring their own set of slots. This one set goes through the Try methods below, which
// search the group's table and then both bases.
ZELK_PROXY_SLOT_BODIES(S_PROXYGROUP)
bool S_PROXYGROUP::TryMember(S_VARIABLE& r, const std::u16string& name) {
    switch (Code(kGroupMembers, name)) {
        case -1:
            // Technologies are asked before coordinates. Their names do not overlap, so the order
            // has no effect yet, but a name added to both would resolve to the technology.
            return S_PROXYTECHSTATE::TryMember(r, name) || S_PROXYCOORDINATE::TryMember(r, name);
        case 0:
            // Script numbers are floats here, so whole numbers above 16777216 can lose their last
            // digits.
            r = Number(float(ReadInt(m_group, 42)));
            return true;
        case 1:
            r = Number(float(ReadInt(m_group, 46)));
            return true;
        case 2:
            r = Number(float(ReadInt(m_group, 50)));
            return true;
        case 3:
            // An unknown cargo code gives an empty text, unlike an unknown state below.
            r = S_VARIABLE(CargoKindText(ReadInt(m_group, 54)));
            return true;
        case 4:
            r = Number(ReadFloat(m_group, 74));
            return true;
        case 5:
            r = Number(ReadFloat(m_group, 70));
            return true;
        case 6:
            r = Number(ReadFloat(m_group, 78));
            return true;
        case 7: {
            const std::u16string& state = GroupStateText(ReadInt(m_group, 82));
            // A state without a text, such as 6, reaches the script as the number 0 and not as an
            // empty string.
            r = state.empty() ? Number(0) : S_VARIABLE(state);
            return true;
        }
        default:
            Internal();
    }
}
bool S_PROXYGROUP::TryMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    // An unknown name yields -1 and setshipsnum yields 0, so testing for anything but 0 sends the
    // technology setters to the base.
    if (Code(kGroupMethods, name) != 0) return S_PROXYTECHSTATE::TryMethod(r, name, args);
    CheckArgs(args, 1);
    r = Number(float(ReadInt(m_group, 46)));
    // Changes the ship count alone; the survivors at 50 and the load at 74 keep their values.
    WriteInt(m_group, 46, Rounded(args[0].GetNumber()));
    return true;
}
int S_PROXYGROUP::TryParamCount(const std::u16string& name) {
    return Code(kGroupMethods, name) >= 0 ? 1 : S_PROXYTECHSTATE::TryParamCount(name);
}
void S_PROXYGROUP::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kGroupMembers, members);
    AddSignatures(kGroupMethods, methods);
    // Must follow the same bases as TryMember and TryMethod, or scripts would be shown a list that
    // differs from what they can use.
    S_PROXYTECHSTATE::AddNames(members, methods);
    S_PROXYCOORDINATE::AddNames(members, methods);
}

// ---- Ship type ---------------------------------------------------------------------------

S_PROXYSHIPTYPE::S_PROXYSHIPTYPE(S_SHIPTYPERECORD* type, const std::u16string& name)
    : S_PROXYTECHSTATE(type), m_type(reinterpret_cast<uint8_t*>(type)), m_name(name) {}

// The technology base works on a ship type because this record also begins with four floats in the
// order drive, weapons, shields, cargo. Here these names mean the block figures of the design:
// drive of a copied group is its technology, while drive of its type is the block.
ZELK_PROXY_SLOT_BODIES(S_PROXYSHIPTYPE)
bool S_PROXYSHIPTYPE::TryMember(S_VARIABLE& r, const std::u16string& name) {
    switch (Code(kShipTypeMembers, name)) {
        case -1:
            return S_PROXYTECHSTATE::TryMember(r, name);
        case 0:
            r = Number(float(ReadInt(m_type, 22)));
            return true;
        case 1:
            r = S_VARIABLE(m_name);
            return true;
        case 2: {
            // Computed afresh from the record at every read, so it follows an earlier setarm or
            // setdrive. The armament comes second in the call although it is stored after the four
            // floats. Drive 10, 3 guns of 2, shields 5 and cargo 10 give 10 + 4 + 5 + 10 = 29.
            r = Number(float(FORMULA::EmptyMass(ReadFloat(m_type, 0), ReadInt(m_type, 22), ReadFloat(m_type, 4),
                                                ReadFloat(m_type, 8), ReadFloat(m_type, 12))));
            return true;
        }
        default:
            Internal();
    }
}
bool S_PROXYSHIPTYPE::TryMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    if (Code(kShipTypeMethods, name) != 0) return S_PROXYTECHSTATE::TryMethod(r, name, args);
    CheckArgs(args, 1);
    r = Number(float(ReadInt(m_type, 22)));
    // The armament is a whole number, so a fraction from the script is rounded: setarm with 2.5
    // stores 3.
    WriteInt(m_type, 22, Rounded(args[0].GetNumber()));
    return true;
}
int S_PROXYSHIPTYPE::TryParamCount(const std::u16string& name) {
    return Code(kShipTypeMethods, name) >= 0 ? 1 : S_PROXYTECHSTATE::TryParamCount(name);
}
void S_PROXYSHIPTYPE::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kShipTypeMembers, members);
    AddSignatures(kShipTypeMethods, methods);
    S_PROXYTECHSTATE::AddNames(members, methods);
}

// ---- Planet -------------------------------------------------------------------------------

S_PROXYPLANET::S_PROXYPLANET(S_PLANETSTATE* planet, const std::u16string& name)
    : S_PROXYCOORDINATE(planet),
      m_planet(reinterpret_cast<uint8_t*>(planet)),
      m_name(name),
      m_massPart(reinterpret_cast<uint8_t*>(planet) + offsetof(S_PLANETSTATE, ownMass)) {}

ZELK_PROXY_SLOT_BODIES(S_PROXYPLANET)
bool S_PROXYPLANET::TryMember(S_VARIABLE& r, const std::u16string& name) {
    // The first three entries are placeholders, as codes 0 to 2 have cases of their own. The order
    // follows kPlanetMembers and not the record: col, code 8, is at 90 and mat, code 9, at 86.
    static const size_t offsets[] = {0, 0, 0, 66, 70, 74, 78, 82, 90, 86, 94};
    const int code = Code(kPlanetMembers, name);
    switch (code) {
        case -1:
            return S_PROXYCOORDINATE::TryMember(r, name);
        case 0:
            r = S_VARIABLE(m_name);
            return true;
        case 1:
            // The mass of a planet is an object with your, friend and enemy, whereas mass of a
            // ship type or of a copied group is a number. The object is a part of this proxy and
            // lives no longer than it does.
            r = Object(&m_massPart);
            return true;
        case 2:
            r = Number(float(ReadInt(m_planet, 50)));
            return true;
        default:
            // Keeps a name added to the table without an offset from reading past the end of the
            // array.
            if (code > 10) Internal();
            r = Number(ReadFloat(m_planet, offsets[code]));
            return true;
    }
}
// Neither the planet nor its coordinate base has setters, so scripts can only read a planet.
bool S_PROXYPLANET::TryMethod(S_VARIABLE&, const std::u16string&, VARIABLE_LIST&) { return false; }
int S_PROXYPLANET::TryParamCount(const std::u16string&) { return -1; }
void S_PROXYPLANET::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kPlanetMembers, members);
    S_PROXYCOORDINATE::AddNames(members, methods);
}

// ---- Race ---------------------------------------------------------------------------------

S_PROXYRACE::S_PROXYRACE(S_RACESTATE* race, const std::u16string& name)
    : S_PROXYTECHSTATE(race), m_race(reinterpret_cast<uint8_t*>(race)), m_name(name) {}

ZELK_PROXY_SLOT_BODIES(S_PROXYRACE)
bool S_PROXYRACE::TryMember(S_VARIABLE& r, const std::u16string& name) {
    switch (Code(kRaceMembers, name)) {
        case -1:
            // Technologies are the one base of a race, so names such as drive read the first four
            // floats of its record.
            return S_PROXYTECHSTATE::TryMember(r, name);
        case 0:
            r = S_VARIABLE(m_name);
            return true;
        case 1:
            r = Number(ReadFloat(m_race, 28));
            return true;
        case 2:
            r = Number(ReadFloat(m_race, 32));
            return true;
        case 3:
            r = Number(ReadFloat(m_race, 36));
            return true;
        case 4:
            // A 16-bit field: reading it as a 32-bit integer would take in quitAfter at 42 as
            // well.
            r = Number(float(ReadWord(m_race, 40)));
            return true;
        case 5:
            r = Number(float(ReadWord(m_race, 42)));
            return true;
        case 6:
            // A relation outside 0 to 2 gives an empty text.
            r = S_VARIABLE(RelationText(ReadInt(m_race, 44)));
            return true;
        case 7:
            r = Number(ReadFloat(m_race, 94));
            return true;
        case 8:
            r = Number(ReadFloat(m_race, 98));
            return true;
        default:
            Internal();
    }
}
bool S_PROXYRACE::TryMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    // A race has no method table of its own; the four technology setters are what a script can
    // call on it.
    return S_PROXYTECHSTATE::TryMethod(r, name, args);
}
int S_PROXYRACE::TryParamCount(const std::u16string& name) { return S_PROXYTECHSTATE::TryParamCount(name); }
void S_PROXYRACE::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kRaceMembers, members);
    S_PROXYTECHSTATE::AddNames(members, methods);
}

// ---- Copied group -------------------------------------------------------------------------

S_PROXYDROPGROUP::S_PROXYDROPGROUP(S_DROPGROUP* group)
    : S_PROXYGROUP(&group->group),
      m_drop(group),
      m_typePart(&group->shipType, group->shipTypeName),
      m_planetPart(&group->planet, group->planetName),
      m_racePart(&group->owner.race, group->owner.raceName) {}

// The constructor binds the group base and the three parts to records inside one S_DROPGROUP, so
// this proxy and the objects it hands out all work on the same copied group.
ZELK_PROXY_SLOT_BODIES(S_PROXYDROPGROUP)
bool S_PROXYDROPGROUP::TryMember(S_VARIABLE& r, const std::u16string& name) {
    switch (Code(kDropGroupMembers, name)) {
        case -1:
            // A name passes on from here to the group's table, then to technologies and
            // coordinates. A name added to kDropGroupMembers hides the same name in those.
            return S_PROXYGROUP::TryMember(r, name);
        case 0:
            r = Object(&m_typePart);
            return true;
        case 1:
            r = Object(&m_racePart);
            return true;
        case 2:
            r = Object(&m_planetPart);
            return true;
        case 3:
            r = S_VARIABLE(m_drop->fleetName);
            return true;
        case 4:
            // Uses the records and not a stored figure, so changes made through this proxy or its
            // type part show at the next read.
            r = Number(CalcShipMass(m_drop->shipType, m_drop->group));
            return true;
        case 5:
            // Attack is the weapons block times weapon technology, the same slot 1 that setweapon
            // writes: weapons 2 at technology 1.5 give 3. The product is formed in double and
            // rounded to float once.
            r = Number(float(double(m_drop->shipType.weapons) * double(m_drop->group.tech[1])));
            return true;
        case 6:
            r = Number(CalcShipDefence(m_drop->shipType, m_drop->group));
            return true;
        default:
            Internal();
    }
}
bool S_PROXYDROPGROUP::TryMethod(S_VARIABLE& r, const std::u16string& name, VARIABLE_LIST& args) {
    // The copied group adds members but no methods, so setshipsnum and the technology setters come
    // from the group base and act on the copy's group record. Its design is changed through the
    // object that type returns.
    return S_PROXYGROUP::TryMethod(r, name, args);
}
int S_PROXYDROPGROUP::TryParamCount(const std::u16string& name) { return S_PROXYGROUP::TryParamCount(name); }
void S_PROXYDROPGROUP::AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods) {
    AddKeys(kDropGroupMembers, members);
    // Lists the names of the group base too, but not those of the type, race and planet objects,
    // which answer for themselves.
    S_PROXYGROUP::AddNames(members, methods);
}

}  // namespace DROP
