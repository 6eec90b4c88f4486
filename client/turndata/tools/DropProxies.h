#pragma once
// Script object proxies over copied records: light objects that let the
// expression language read (and, through the set-methods, change) the fields
// of a DROP record. A proxy points into a record that its creator owns,
// copies nothing but the name it shows, and must not outlive the record. It is
// used on the thread that created it. Unknown member or method names throw
// CPostfixProcException ("Invalid members name." / "Invalid methods name."), a
// wrong argument count "Invalid numver of parameters.".
#include <cstdint>
#include <string>
#include <vector>

#include "client/script/ObjectsAccess.h"
#include "client/turndata/DropRecords.h"

namespace DROP {

// Shared helpers of the proxies: reading and writing the packed fields of a
// record at byte offsets, and the sorted member and method lists.
class ProxyHelper {
protected:
    static float ReadFloat(const uint8_t* base, size_t offset);
    static void WriteFloat(uint8_t* base, size_t offset, float value);
    static int32_t ReadInt(const uint8_t* base, size_t offset);
    static void WriteInt(uint8_t* base, size_t offset, int32_t value);
    static uint16_t ReadWord(const uint8_t* base, size_t offset);
    // The argument rounded: 0.5 added, then truncated toward zero.
    static int32_t Rounded(float value);
    static void CheckArgs(const VARIABLE_LIST& args, int count);
    static void SortedArray(S_VARIABLE& result, std::vector<std::u16string> names);
};

// Each proxy answers its own names first and hands the others to its bases in order.
#define ZELK_PROXY_SLOTS                                                                           \
public:                                                                                            \
    void GetMembers(S_VARIABLE& result) override;                                                  \
    void GetMethods(S_VARIABLE& result) override;                                                  \
    void GetMember(S_VARIABLE& result, const std::u16string& name) override;                       \
    void CallMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args) override; \
    int GetMethodParamCount(const std::u16string& name) override;                                  \
                                                                                                   \
protected:                                                                                         \
    bool TryMember(S_VARIABLE& result, const std::u16string& name);                                \
    bool TryMethod(S_VARIABLE& result, const std::u16string& name, VARIABLE_LIST& args);           \
    int TryParamCount(const std::u16string& name);                                                 \
    void AddNames(std::vector<std::u16string>& members, std::vector<std::u16string>& methods);

// Four floats at the start of a block: drive, weapons, shields, cargo.
struct S_PROXYTECHSTATE : virtual IObjectsAccess, virtual ProxyHelper {
    explicit S_PROXYTECHSTATE(void* block) : m_tech(static_cast<uint8_t*>(block)) {}
    ZELK_PROXY_SLOTS
    uint8_t* m_tech;
};

// Two floats: x, y.
struct S_PROXYCOORDINATE : virtual IObjectsAccess, virtual ProxyHelper {
    explicit S_PROXYCOORDINATE(void* block) : m_point(static_cast<uint8_t*>(block)) {}
    ZELK_PROXY_SLOTS
    uint8_t* m_point;
};

// Three floats: the masses of own, friendly and enemy groups.
struct S_PROXYMASS : virtual IObjectsAccess, virtual ProxyHelper {
    explicit S_PROXYMASS(void* block) : m_mass(static_cast<uint8_t*>(block)) {}
    ZELK_PROXY_SLOTS
    uint8_t* m_mass;
};

struct S_PROXYGROUP : S_PROXYTECHSTATE, S_PROXYCOORDINATE {
    explicit S_PROXYGROUP(S_GROUPTECHSTATE* group);
    ZELK_PROXY_SLOTS
    uint8_t* m_group;
};

struct S_PROXYSHIPTYPE : S_PROXYTECHSTATE {
    S_PROXYSHIPTYPE(S_SHIPTYPERECORD* type, const std::u16string& name);
    ZELK_PROXY_SLOTS
    uint8_t* m_type;
    std::u16string m_name;
};

struct S_PROXYPLANET : S_PROXYCOORDINATE {
    S_PROXYPLANET(S_PLANETSTATE* planet, const std::u16string& name);
    ZELK_PROXY_SLOTS
    uint8_t* m_planet;
    std::u16string m_name;
    S_PROXYMASS m_massPart;
};

struct S_PROXYRACE : S_PROXYTECHSTATE {
    S_PROXYRACE(S_RACESTATE* race, const std::u16string& name);
    ZELK_PROXY_SLOTS
    uint8_t* m_race;
    std::u16string m_name;
};

struct S_PROXYDROPGROUP : S_PROXYGROUP {
    explicit S_PROXYDROPGROUP(S_DROPGROUP* group);
    S_PROXYDROPGROUP(const S_PROXYDROPGROUP&) = delete;
    S_PROXYDROPGROUP& operator=(const S_PROXYDROPGROUP&) = delete;
    ZELK_PROXY_SLOTS
    S_DROPGROUP* m_drop;
    S_PROXYSHIPTYPE m_typePart;
    S_PROXYPLANET m_planetPart;
    S_PROXYRACE m_racePart;
};

#undef ZELK_PROXY_SLOTS

// The name tables' texts: cargo kinds, group states, race relations ("" when unknown).
const std::u16string& CargoKindText(int32_t code);
const std::u16string& GroupStateText(int32_t code);
const std::u16string& RelationText(int32_t code);

}  // namespace DROP
