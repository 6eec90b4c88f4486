/*
 * Moves turn records to and from an archive, with one function per record serving both directions:
 * the archive's mode decides whether a field is written or read. Each record except the byte block
 * starts with a version byte, and nested records carry their own, so a drop planet holds eight of
 * them. Nothing names the fields in the stream, so the order of the calls is the format, and
 * changing it breaks archives already written. The larger state records go through locals and are
 * assigned only after every read has succeeded.
 */
#include "client/turndata/ArchiveForms.h"

#include <algorithm>

namespace {

// Shared by all the versioned records and compared for equality on loading, so raising it makes
// every archive written before unreadable.
constexpr uint8_t kFormVersion = 1;

template <typename T>
void Field(CArchive& ar, T& v) {
    ar.Serialize(v);
}

void Text(CArchive& ar, std::u16string& text) { ar.SerializeString(text); }

void Version(CArchive& ar) { SerializeFormVersion(ar); }

}  // namespace

// Must be the first call of a record, in both directions. On loading, a different version throws
// before any of that record's own fields are read.
void SerializeFormVersion(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kFormVersion;
        return;
    }
    uint8_t version = 0;
    ar >> version;
    if (version != kFormVersion) throw CArchiveException(CArchiveException::badSchema, "unknown record version");
}

void SerializeCoordinates(CArchive& ar, float& x, float& y) {
    Version(ar);
    Field(ar, x);
    Field(ar, y);
}

void SerializeThreeFloats(CArchive& ar, float& a, float& b, float& c) {
    Version(ar);
    Field(ar, a);
    Field(ar, b);
    Field(ar, c);
}

// The parameter is really a pointer, so the length is not checked: the caller must pass at least
// four floats.
void SerializeFourBlocks(CArchive& ar, float blocks[4]) {
    Version(ar);
    for (int i = 0; i < 4; ++i) Field(ar, blocks[i]);
}

// The coordinates are a nested record, so the stream holds two version bytes before x: this
// record's and theirs.
void SerializePointValue(CArchive& ar, S_POINTVALUE& p) {
    Version(ar);
    SerializeCoordinates(ar, p.x, p.y);
    Field(ar, p.value);
}

void SerializeTextPair(CArchive& ar, S_TEXTPAIR& pair) {
    Version(ar);
    Text(ar, pair.first);
    Text(ar, pair.second);
}

void SerializePlanetBlock(CArchive& ar, S_PLANETSTATE& p) {
    Version(ar);
    // Fields of a packed record are moved through locals.
    int32_t number = p.number;
    // The position in this array is both the place in the stream and the index used when copying
    // back below: industry is third here and returns from figures[2]. A new field needs both
    // places changed together.
    float figures[10] = {p.size,      p.population, p.industry,       p.resources,          p.capital,
                         p.materials, p.colonists,  p.freeProduction, p.productionProgress, p.productionCost};
    int32_t ints[4] = {p.state, p.dataOrigin, p.production, p.productionTech};
    uint8_t battles = p.battles;
    float nearest = p.nearestDistance;
    int16_t olderTurn = p.olderTurn;
    float x = p.x, y = p.y, own = p.ownMass, peace = p.peaceMass, war = p.warMass;
    Field(ar, number);
    for (float& f : figures) Field(ar, f);
    for (int32_t& i : ints) Field(ar, i);
    Field(ar, battles);
    Field(ar, nearest);
    Field(ar, olderTurn);
    SerializeCoordinates(ar, x, y);
    SerializeThreeFloats(ar, own, peace, war);
    // Storing leaves the record untouched. On loading, an exception from any read above skips this
    // block, so the record keeps its old values rather than a mix.
    if (ar.IsLoading()) {
        p.number = number;
        p.size = figures[0];
        p.population = figures[1];
        p.industry = figures[2];
        p.resources = figures[3];
        p.capital = figures[4];
        p.materials = figures[5];
        p.colonists = figures[6];
        p.freeProduction = figures[7];
        p.productionProgress = figures[8];
        p.productionCost = figures[9];
        p.state = ints[0];
        p.dataOrigin = ints[1];
        p.production = ints[2];
        p.productionTech = ints[3];
        p.battles = battles;
        p.nearestDistance = nearest;
        p.olderTurn = olderTurn;
        p.x = x;
        p.y = y;
        p.ownMass = own;
        p.peaceMass = peace;
        p.warMass = war;
    }
}

void SerializeRaceBlock(CArchive& ar, S_RACESTATE& r) {
    Version(ar);
    float votes = r.votes, population = r.population, industry = r.industry;
    uint16_t planets = r.planets, quitAfter = r.quitAfter;
    int32_t relation = r.relation;
    float votesGiven = r.votesGiven, groupMass = r.groupMass;
    // Copied one by one because the helper needs a plain float array, which it also fills on
    // loading.
    float tech[4] = {r.tech[0], r.tech[1], r.tech[2], r.tech[3]};
    Field(ar, votes);
    Field(ar, population);
    Field(ar, industry);
    Field(ar, planets);
    Field(ar, quitAfter);
    Field(ar, relation);
    Field(ar, votesGiven);
    Field(ar, groupMass);
    SerializeFourBlocks(ar, tech);
    if (ar.IsLoading()) {
        r.votes = votes;
        r.population = population;
        r.industry = industry;
        r.planets = planets;
        r.quitAfter = quitAfter;
        r.relation = relation;
        r.votesGiven = votesGiven;
        r.groupMass = groupMass;
        for (int i = 0; i < 4; ++i) r.tech[i] = tech[i];
    }
}

void SerializeGroupBlock(CArchive& ar, S_GROUPTECHSTATE& g) {
    Version(ar);
    // The cargo here is a whole number and returns from ints[3]; the load is a separate float in
    // figures[1].
    int32_t ints[4] = {g.number, g.ships, g.shipsLeft, g.cargo};
    float figures[3] = {g.range, g.load, g.speed};
    int32_t state = g.state;
    float tech[4] = {g.tech[0], g.tech[1], g.tech[2], g.tech[3]};
    float x = g.x, y = g.y;
    for (int32_t& i : ints) Field(ar, i);
    for (float& f : figures) Field(ar, f);
    Field(ar, state);
    SerializeFourBlocks(ar, tech);
    SerializeCoordinates(ar, x, y);
    if (ar.IsLoading()) {
        g.number = ints[0];
        g.ships = ints[1];
        g.shipsLeft = ints[2];
        g.cargo = ints[3];
        g.range = figures[0];
        g.load = figures[1];
        g.speed = figures[2];
        g.state = state;
        for (int i = 0; i < 4; ++i) g.tech[i] = tech[i];
        g.x = x;
        g.y = y;
    }
}

void SerializeShipTypeBlock(CArchive& ar, S_SHIPTYPERECORD& t) {
    Version(ar);
    int32_t armament = t.armament, status = t.status;
    // Four separate members gathered in the order drive, weapons, shields, cargo, so that they
    // share the four-block form; the copy back uses the same indices.
    float blocks[4] = {t.drive, t.weapons, t.shields, t.cargo};
    Field(ar, armament);
    Field(ar, status);
    SerializeFourBlocks(ar, blocks);
    if (ar.IsLoading()) {
        t.armament = armament;
        t.status = status;
        t.drive = blocks[0];
        t.weapons = blocks[1];
        t.shields = blocks[2];
        t.cargo = blocks[3];
    }
}

void SerializeRacePart(CArchive& ar, DROP::S_DROPRACE& race) {
    Version(ar);
    SerializeRaceBlock(ar, race.race);
    Text(ar, race.raceName);
}

// Members are passed directly here, so a load that fails partway leaves the earlier ones, such as
// the owner, already replaced.
void SerializeDropPlanet(CArchive& ar, DROP::S_DROPPLANET& p) {
    Version(ar);
    SerializeRacePart(ar, p.owner);
    SerializePlanetBlock(ar, p.planet);
    Text(ar, p.name);
    Text(ar, p.production);
    Field(ar, p.displayKind);
    Field(ar, p.moving);
    SerializeCoordinates(ar, p.nextX, p.nextY);
}

// Has no version byte: the stream holds a 32-bit count and then the raw bytes. An empty block is
// just a zero count, and loading one clears the target.
void SerializeByteBlock(CArchive& ar, S_BYTEBLOCK& block) {
    if (ar.IsStoring()) {
        ar << uint32_t(block.bytes.size());
        if (!block.bytes.empty()) ar.Write(block.bytes.data(), block.bytes.size());
        return;
    }
    uint32_t count = 0;
    ar >> count;
    // A damaged count cannot make us allocate more than the stream holds:
    // the bytes are read in steps and a short stream ends the read.
    std::vector<uint8_t> bytes;
    // A count of 150000 is read as 65536, 65536 and 18928 bytes. The loop condition keeps the
    // subtraction below from wrapping.
    constexpr uint32_t kStep = 1u << 16;
    while (bytes.size() < count) {
        const size_t n = std::min<size_t>(kStep, count - bytes.size());
        const size_t at = bytes.size();
        bytes.resize(at + n);
        ar.Read(bytes.data() + at, n);
    }
    // The target changes only once the whole count has been read.
    block.bytes = std::move(bytes);
}
