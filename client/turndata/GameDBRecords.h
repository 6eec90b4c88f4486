#pragma once
// Byte layouts of the turn database file (".gdd"): 2048-byte pages, each an
// 18-byte page header followed by fixed-size records of one kind. Every
// structure here is the exact little-endian file layout (packed, no padding),
// so a record is reached in a mapped view and copied out byte for byte.
// The table g_RecordKinds is the single source of each kind's size, capacity,
// newer-copy link and order mark; the typed accessors and the tests use it.
#include <cstddef>
#include <cstdint>
#include <ctime>

// S_STORAGELINK (a record's place: page and slot, page -1 = none) and
// S_GAMEKEY are the script engine's types, shared so both meet in one unit.
#include "client/script/GameKey.h"

constexpr uint32_t kGameDBPageSize = 2048;
constexpr uint32_t kGameDBPageHeaderSize = 18;
constexpr uint32_t kGameDBPageBody = kGameDBPageSize - kGameDBPageHeaderSize;  // 2030
constexpr uint32_t kGameDBNewFileSize = 6 * kGameDBPageSize;                   // 12,288
constexpr uint32_t kGameDBGrowPages = 5;
constexpr uint32_t kGameDBDirCapacity = kGameDBPageBody / 12;  // 169
constexpr uint32_t kStringChunkUnits = 12;

// Directory keys: what the report wrote, and what imported orders wrote.
constexpr int32_t kKeyReport = 0;
constexpr int32_t kKeyOrders = 1;

enum ERecordKind : int32_t {
    RK_DIRECTORY = 0,
    RK_FREE = 1,
    RK_STRING = 2,
    RK_PLANET = 3,
    RK_RACE = 4,
    RK_GROUP = 5,
    RK_SHIPTYPE = 6,
    RK_SCIENCE = 7,
    RK_BATTLE = 8,
    RK_SHOT = 9,
    RK_FLEET = 10,
    RK_BOMBING = 11,
    RK_HEADER = 12,
    RK_INCOMING = 13,
    RK_ORDER = 14,
    RK_TEAM = 16,
    RK_UNIDENTIFIED = 17,
    RK_BATTLEGROUP = 18,
    RK_RACEMARK = 19,
    RK_HYPERCHANNEL = 20,
    RK_FIELD = 21,
    RK_FIELDITEM = 22,
    RK_PLANETMARK = 23,
    RK_HERO = 24,
    RK_DAMAGE = 25,
};

// Group and fleet states stored in the records.
enum EGroupState : int32_t {
    GS_INORBIT = 0,
    GS_LAUNCHED = 1,
    GS_INSPACE = 2,
    GS_UPGRADE = 3,
    GS_INBATTLE = 4,
    GS_OUTOFBATTLE = 5,
    GS_OTHER = 6,
    GS_CREATEDBYORDER = 7,
    GS_GONE = 8,
    GS_FROMBATTLE = 9,
    GS_TRANSFERRED = 10,
};

// Ship type and science status.
enum EDesignStatus : int32_t { DS_REPORT = 0, DS_DELETED = 1, DS_CREATEDBYORDER = 2 };

#pragma pack(push, 1)

// Cursor over a chain of records (page -1 = end). The last two members are
// the walk's own bookkeeping: the chain's kind and the pages visited, which
// stop a damaged file's loop.
struct S_STORAGEITERATOR {
    int32_t page = -1;
    uint16_t slot = 0;
    uint16_t spare = 0;
    int32_t kind = -1;
    uint32_t pagesVisited = 0;
};

struct S_PAGEHEADER {
    int32_t ownerDirPage;  // directory page holding this page's entry; -1 for a directory page
    uint16_t ownerSlot;    // entry's slot there; 0 for a directory page
    int32_t kind;
    uint16_t count;       // slots 0..count-1 are in use
    uint16_t recordSize;  // 12 for a directory page, 1 for a free page
    int32_t next;         // next page of the chain, -1 at the end
};

struct S_DIRENTRY {
    int32_t kind;
    int32_t page;
    int32_t key;
};

struct S_STRINGCHUNK {
    uint8_t count;  // 1..12 code units used
    char16_t units[kStringChunkUnits];
    S_STORAGELINK next;
};

struct S_PLANETSTATE {
    float x = 0, y = 0;
    float ownMass = 0, peaceMass = 0, warMass = 0;
    S_STORAGELINK newer;
    S_STORAGELINK routes[4];  // capital, materials, colonists, empty ships
    int32_t number = 0;
    S_STORAGELINK owner;
    S_STORAGELINK name;
    float size = 0, population = 0, industry = 0, resources = 0;
    float capital = 0, materials = 0, colonists = 0;
    float freeProduction = 0, productionProgress = 0, productionCost = 0;
    int32_t state = 0;       // 0 unidentified, 1 uninhabited, 2 owned by a race
    int32_t dataOrigin = 0;  // 0 own report, 1 older turn, 2 another race's report
    int32_t production = 0;  // 0 capital, 1 materials, 2 science, 3 technology, 4 ship type, 5 none
    S_STORAGELINK productionTarget;
    int32_t productionTech = 0;
    uint8_t battles = 0;
    float nearestDistance = 0;
    int16_t olderTurn = 0;
};

struct S_RACESTATE {
    float tech[4] = {0, 0, 0, 0};  // drive, weapons, shields, cargo
    S_STORAGELINK newer;
    S_STORAGELINK name;
    float votes = 0, population = 0, industry = 0;
    uint16_t planets = 0;
    uint16_t quitAfter = 0;   // 0xFFFF: not announced
    int32_t relation = 1;     // 0 war, 1 peace, 2 other (own race, no word)
    S_STORAGELINK shipTypes;  // directory-entry positions of the race's chains
    S_STORAGELINK sciences;
    S_STORAGELINK extraChain;
    S_STORAGELINK groups;
    S_STORAGELINK fleets;
    S_STORAGELINK votedFor;
    S_STORAGELINK team;
    float votesGiven = 0, groupMass = 0, massLost = 0;
    int32_t ownReport = 0;
};

struct S_GROUPTECHSTATE {
    float tech[4] = {0, 0, 0, 0};  // drive, weapons, shields, cargo
    float x = 0, y = 0;
    S_STORAGELINK origin;
    S_STORAGELINK destination;
    S_STORAGELINK newer;
    int32_t number = -1;
    int32_t ships = 0;
    int32_t shipsLeft = 0;
    int32_t cargo = 3;  // 0 capital, 1 materials, 2 colonists, 3 none
    S_STORAGELINK owner;
    S_STORAGELINK shipType;
    float range = 0, load = 0, speed = 0;
    int32_t state = 0;
    S_STORAGELINK fleet;
};

struct S_SHIPTYPERECORD {
    float drive = 0, weapons = 0, shields = 0, cargo = 0;
    S_STORAGELINK newer;
    int32_t armament = 0;
    int32_t status = 0;
    S_STORAGELINK name;
    S_STORAGELINK owner;
};

struct S_SCIENCERECORD {
    float shares[4] = {0, 0, 0, 0};
    S_STORAGELINK newer;
    S_STORAGELINK name;
    S_STORAGELINK owner;
    int32_t status = 0;
};

struct S_BATTLERECORD {
    float sideAMass = 0, sideALoss = 0, sideBMass = 0, sideBLoss = 0;
    S_STORAGELINK planet;
    S_STORAGELINK groups;  // chain of kind 18
    S_STORAGELINK shots;   // chain of kind 9
    int32_t shotLines = 0;
    int32_t shotRecords = 0;
    int32_t indexAtPlanet = 0;
};

struct S_SHOTRECORD {
    S_STORAGELINK attackerRace, attackerType, targetRace, targetType;
    int32_t result = 0;
    int32_t repetitions = 0;
};

struct S_FLEETRECORD {
    float x = 0, y = 0;
    float speedLoaded = 0, speedCurrent = 0, speedEmpty = 0;
    S_STORAGELINK origin;
    S_STORAGELINK destination;
    S_STORAGELINK newer;
    int32_t groups = 0;
    float range = 0;
    int32_t state = 0;
    S_STORAGELINK name;
    S_STORAGELINK owner;
    float mass = 0;
    float attack = 0;
};

struct S_BOMBINGRECORD {
    S_STORAGELINK attacker, owner, planet;
    float population = 0, industry = 0;
    S_STORAGELINK production;
    float capital = 0, materials = 0, colonists = 0, attack = 0;
    int32_t wiped = 0;
};

struct S_GAMEDBHEADER {
    char signature[4] = {'B', 'D', 'K', 'Z'};
    uint16_t version = 1;
    int64_t created = 0;
    float totalVotes = 0;
    float mapSize = 0;
    int32_t planets = 0;
    int32_t players = 0;
    int32_t turn = 0;
    int64_t reportTime = 0;
    S_STORAGELINK gameName;
    S_STORAGELINK broadcast;
    float version1 = 0, version2 = 0;
    int32_t reportKind = 0;  // 0 turn report, 1 intermediate, 2 full
    float averageTech[4] = {0, 0, 0, 0};
    float averageProduction = 0;
    uint32_t flags = 0;  // bit 0: route candidates computed

    // A fresh header stamped with the current time.
    S_GAMEDBHEADER() : created(int64_t(std::time(nullptr))) {}
};

struct S_INCOMINGRECORD {
    float x = 0, y = 0;
    S_STORAGELINK origin, destination;
    float distance = 0, speed = 0, mass = 0;
};

struct S_ORDERRECORD {
    S_STORAGELINK text;
    S_STORAGELINK normalized;
    uint8_t status = 255;  // 255: no error
    S_STORAGELINK message;
};

struct S_TEAMRECORD {
    float tech[4] = {0, 0, 0, 0};
    S_STORAGELINK newer;
    S_STORAGELINK name;
    int32_t races = 0;
    float population = 0, industry = 0;
    uint16_t planets = 0;
    float votes = 0;
};

struct S_ROUTECANDIDATE {
    S_STORAGELINK first, second;
    float distanceFirst = 0, distanceSecond = 0;
};

struct S_UNIDENTIFIEDRECORD {
    float x = 0, y = 0;
    int32_t groups = 0;
    uint8_t candidates = 0;
    S_ROUTECANDIDATE candidate[5];
};

struct S_RACEMARKRECORD {
    S_STORAGELINK race;
    int32_t state = 0;
    int32_t flag = 0;
};

struct S_HYPERCHANNELRECORD {
    S_STORAGELINK second, first;
    float value = 0;
};

struct S_FIELDRECORD {
    uint8_t flag = 0;
    S_STORAGELINK firstItem;
    int32_t items = 0;
    float value = 0;
};

struct S_FIELDITEMRECORD {
    S_STORAGELINK planet;
};

struct S_PLANETMARKRECORD {
    uint8_t mark = 0;
    S_STORAGELINK planet;
};

struct S_HERORECORD {
    uint8_t kind = 0;  // 0 normal, 1 immortal, 2 artefact
    S_STORAGELINK race, shipType, name;
    float numbers[16] = {};
};

struct S_DAMAGERECORD {
    S_STORAGELINK owner;
    float r = 0, percent = 0;
    S_STORAGELINK planet;
    float size = 0, resources = 0, population = 0, industry = 0;
    float capital = 0, materials = 0, colonists = 0, attack = 0;
    uint8_t result = 0;
};

#pragma pack(pop)

// One line of the kind table.
struct S_RECORDKINDINFO {
    int32_t kind;
    uint16_t size;
    uint16_t perPage;
    int16_t newerOffset;  // -1: the kind has no newer-copy link
    int16_t markOffset;   // -1: records of the kind are never created by orders
    int32_t markValue;
};

constexpr uint16_t PerPage(uint16_t size) { return uint16_t(kGameDBPageBody / size); }

inline constexpr S_RECORDKINDINFO g_RecordKinds[] = {
    {RK_DIRECTORY, 12, PerPage(12), -1, -1, 0},
    {RK_STRING, 31, PerPage(31), -1, -1, 0},
    {RK_PLANET, 135, PerPage(135), 20, -1, 0},
    {RK_RACE, 106, PerPage(106), 16, -1, 0},
    {RK_GROUP, 92, PerPage(92), 36, 82, GS_CREATEDBYORDER},
    {RK_SHIPTYPE, 42, PerPage(42), 16, 26, DS_CREATEDBYORDER},
    {RK_SCIENCE, 38, PerPage(38), 16, 34, DS_CREATEDBYORDER},
    {RK_BATTLE, 46, PerPage(46), -1, -1, 0},
    {RK_SHOT, 32, PerPage(32), -1, -1, 0},
    {RK_FLEET, 70, PerPage(70), 32, 46, GS_CREATEDBYORDER},
    {RK_BOMBING, 52, PerPage(52), -1, -1, 0},
    {RK_HEADER, 90, PerPage(90), -1, -1, 0},
    {RK_INCOMING, 32, PerPage(32), -1, -1, 0},
    {RK_ORDER, 19, PerPage(19), -1, -1, 0},
    {RK_TEAM, 46, PerPage(46), 16, -1, 0},
    {RK_UNIDENTIFIED, 113, PerPage(113), -1, -1, 0},
    {RK_BATTLEGROUP, 92, PerPage(92), 36, 82, GS_CREATEDBYORDER},
    {RK_RACEMARK, 14, PerPage(14), -1, -1, 0},
    {RK_HYPERCHANNEL, 16, PerPage(16), -1, -1, 0},
    {RK_FIELD, 15, PerPage(15), -1, -1, 0},
    {RK_FIELDITEM, 6, PerPage(6), -1, -1, 0},
    {RK_PLANETMARK, 7, PerPage(7), -1, -1, 0},
    {RK_HERO, 83, PerPage(83), -1, -1, 0},
    {RK_DAMAGE, 53, PerPage(53), -1, -1, 0},
};

// The table line of a kind; null for the free kind, kind 15 and unknown codes.
constexpr const S_RECORDKINDINFO* FindRecordKind(int32_t kind) {
    for (const auto& k : g_RecordKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

// The kind table indexed by kind code, for walks that look a kind up for every record.
struct S_RECORDKINDINDEX {
    const S_RECORDKINDINFO* byKind[32] = {};
    constexpr S_RECORDKINDINDEX() {
        for (const auto& k : g_RecordKinds) byKind[k.kind] = &k;
    }
};
inline constexpr S_RECORDKINDINDEX g_RecordKindIndex;

// As FindRecordKind, by index.
constexpr const S_RECORDKINDINFO* RecordKindInfo(int32_t kind) {
    return kind >= 0 && kind < 32 ? g_RecordKindIndex.byKind[kind] : nullptr;
}

// Compile-time binding of each record kind to its structure.
template <ERecordKind K>
struct RecordKind;
#define ZELK_RECORD_KIND(K, T)                                              \
    template <>                                                             \
    struct RecordKind<K> {                                                  \
        using Record = T;                                                   \
        static constexpr ERecordKind kind = K;                              \
        static constexpr const S_RECORDKINDINFO& info = *FindRecordKind(K); \
        static_assert(sizeof(T) == info.size, "record layout size");        \
    };
ZELK_RECORD_KIND(RK_STRING, S_STRINGCHUNK)
ZELK_RECORD_KIND(RK_PLANET, S_PLANETSTATE)
ZELK_RECORD_KIND(RK_RACE, S_RACESTATE)
ZELK_RECORD_KIND(RK_GROUP, S_GROUPTECHSTATE)
ZELK_RECORD_KIND(RK_SHIPTYPE, S_SHIPTYPERECORD)
ZELK_RECORD_KIND(RK_SCIENCE, S_SCIENCERECORD)
ZELK_RECORD_KIND(RK_BATTLE, S_BATTLERECORD)
ZELK_RECORD_KIND(RK_SHOT, S_SHOTRECORD)
ZELK_RECORD_KIND(RK_FLEET, S_FLEETRECORD)
ZELK_RECORD_KIND(RK_BOMBING, S_BOMBINGRECORD)
ZELK_RECORD_KIND(RK_HEADER, S_GAMEDBHEADER)
ZELK_RECORD_KIND(RK_INCOMING, S_INCOMINGRECORD)
ZELK_RECORD_KIND(RK_ORDER, S_ORDERRECORD)
ZELK_RECORD_KIND(RK_TEAM, S_TEAMRECORD)
ZELK_RECORD_KIND(RK_UNIDENTIFIED, S_UNIDENTIFIEDRECORD)
ZELK_RECORD_KIND(RK_BATTLEGROUP, S_GROUPTECHSTATE)
ZELK_RECORD_KIND(RK_RACEMARK, S_RACEMARKRECORD)
ZELK_RECORD_KIND(RK_HYPERCHANNEL, S_HYPERCHANNELRECORD)
ZELK_RECORD_KIND(RK_FIELD, S_FIELDRECORD)
ZELK_RECORD_KIND(RK_FIELDITEM, S_FIELDITEMRECORD)
ZELK_RECORD_KIND(RK_PLANETMARK, S_PLANETMARKRECORD)
ZELK_RECORD_KIND(RK_HERO, S_HERORECORD)
ZELK_RECORD_KIND(RK_DAMAGE, S_DAMAGERECORD)
#undef ZELK_RECORD_KIND

static_assert(sizeof(S_STORAGELINK) == 6 && sizeof(S_PAGEHEADER) == 18 && sizeof(S_DIRENTRY) == 12);
static_assert(offsetof(S_GROUPTECHSTATE, newer) == 36 && offsetof(S_PLANETSTATE, newer) == 20);
