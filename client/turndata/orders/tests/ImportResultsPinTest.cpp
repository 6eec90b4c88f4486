// Long generated order texts on a generated turn, pinned (sends and routes
// beyond the race's drive reach refused, as the server refuses them): the turn database
// file and the order line records after the import must stay byte for byte
// what they were when every settling unload measured each planet's distance
// to every own planet anew. The orders settle many free planets (unloads and
// scrapped colonists), on a wrapped map and on one that does not wrap, mixed
// with the other commands that touch groups and planets. A second kind of
// turn has many small fleets, and orders that join, split, merge, send and
// empty them, move groups between them, and change relations and rename ship
// types between the fleet orders: each fleet's figures after the import must
// be those of its groups as the last line touching it left them.
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "client/turndata/orders/tests/OrderFixture.h"

namespace {

struct S_LCG {
    uint64_t state;
    uint32_t Next(uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33) % bound;
    }
};

uint64_t Fnv(const char* data, size_t size, uint64_t h = 14695981039346656037ull) {
    for (size_t i = 0; i < size; ++i) h = (h ^ uint8_t(data[i])) * 1099511628211ull;
    return h;
}

constexpr int kOwn = 30, kRigel = 20, kFree = 250;
constexpr int kPlanets = kOwn + kRigel + kFree;

std::u16string PlanetName(int n) {
    const std::string s = "P" + std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

std::u16string FleetName(int n) {
    const std::string s = "F" + std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// fleets: besides Red, that many fleets F0, F1, ... hold a third of the other
// groups, their figures made from their groups as a report's are.
// rigelGroups: Rigel's own groups, at planets Alpha's groups are at too.
void BuildTurn(CGameDB& db, int groups, uint64_t seed, int fleets, int rigelGroups = 0) {
    S_LCG rnd{seed};
    CObjectLock<CGameDB> lock(&db);
    CGameDBView v(db, CGameDBView::AllAccess);
    ASSERT_TRUE(v.IsValid());
    CTurnDBBuilder b(v);
    b.SetHeader(400, 5, kPlanets);
    const S_STORAGELINK alpha = b.AddRace(u"Alpha", 2, 1.5f);
    const S_STORAGELINK rigel = b.AddRace(u"Rigel", 1, 1.0f);
    b.AddRace(u"Vega", 0, 1.0f);
    for (const S_STORAGELINK& race : {alpha, rigel})
        for (ERecordKind kind : {RK_SHIPTYPE, RK_SCIENCE, RK_GROUP, RK_FLEET}) b.Chain(race, kind);
    v.RecordAt<RK_RACE>(alpha)->ownReport = 1;
    std::vector<S_STORAGELINK> planets;
    for (int i = 1; i <= kPlanets; ++i) {
        const S_STORAGELINK owner = i <= kOwn ? alpha : i <= kOwn + kRigel ? rigel : S_STORAGELINK();
        // Some planets on the map's edges, where distances wrap round.
        const float x = i % 11 == 0 ? 399.5f : float(rnd.Next(1600)) / 4;
        const float y = i % 17 == 0 ? 0.0f : float(rnd.Next(1600)) / 4;
        const S_STORAGELINK link =
            b.AddPlanet(PlanetName(i), i, x, y, owner, 1000, owner.IsNone() ? 0 : 500, owner.IsNone() ? 0 : 400);
        S_PLANETSTATE* p = v.RecordAt<RK_PLANET>(link);
        p->resources = 1;
        p->materials = float(rnd.Next(50));
        p->colonists = float(rnd.Next(20));
        p->freeProduction = 300;
        planets.push_back(link);
    }
    const S_STORAGELINK hauler = b.AddShipType(alpha, u"Hauler", 5, 0, 0, 0, 10);
    const S_STORAGELINK cruiser = b.AddShipType(alpha, u"Cruiser", 10, 3, 2, 5, 4);
    const S_STORAGELINK rigelCruiser = b.AddShipType(rigel, u"Cruiser", 1, 1, 1, 1, 1);
    const S_STORAGELINK red = b.AddFleet(alpha, u"Red");
    std::vector<S_STORAGELINK> more;
    for (int f = 0; f < fleets; ++f) more.push_back(b.AddFleet(alpha, FleetName(f)));
    for (int n = 1; n <= groups; ++n) {
        S_GROUPTECHSTATE g;
        for (float& t : g.tech) t = 1.0f + float(rnd.Next(3)) / 2;
        g.number = n;
        g.ships = 1 + int32_t(rnd.Next(6));
        const bool carrier = rnd.Next(10) < 7;
        g.shipType = carrier ? hauler : cruiser;
        // Most carriers of colonists wait at free planets.
        const int at = carrier && rnd.Next(4) != 0 ? kOwn + kRigel + int(rnd.Next(kFree)) : int(rnd.Next(kPlanets));
        g.origin = g.destination = planets[size_t(at)];
        g.x = v.RecordAt<RK_PLANET>(g.origin)->x;
        g.y = v.RecordAt<RK_PLANET>(g.origin)->y;
        g.state = rnd.Next(8) == 0 ? GS_LAUNCHED : GS_INORBIT;
        if (g.state == GS_LAUNCHED) g.destination = planets[rnd.Next(kPlanets)];
        g.cargo = carrier ? int32_t(rnd.Next(4) == 0 ? rnd.Next(2) : 2) : 3;
        g.load = carrier ? float(1 + rnd.Next(10)) / 2 : 0;
        if (rnd.Next(10) == 0)
            g.fleet = red;
        else if (fleets > 0 && rnd.Next(3) == 0)
            g.fleet = more[rnd.Next(uint32_t(fleets))];
        b.AddGroupRecord(alpha, g);
    }
    for (int n = 1; n <= rigelGroups; ++n) {
        S_GROUPTECHSTATE g;
        g.number = n;
        g.ships = 1 + int32_t(rnd.Next(4));
        g.shipType = rigelCruiser;
        g.origin = g.destination = planets[rnd.Next(kPlanets)];
        g.x = v.RecordAt<RK_PLANET>(g.origin)->x;
        g.y = v.RecordAt<RK_PLANET>(g.origin)->y;
        b.AddGroupRecord(rigel, g);
    }
    if (fleets > 0) {
        const S_RACESTATE* r = v.RecordAt<RK_RACE>(alpha);
        COrderHelpers(v).ComputeFleetSpeedsOfChain(r->fleets, r->groups);
    }
}

std::u16string OrderText(int lines, int groups, uint64_t seed) {
    S_LCG rnd{seed};
    std::string t;
    auto group = [&] { return std::to_string(1 + rnd.Next(uint32_t(groups + groups / 20))); };
    auto planet = [&] { return "P" + std::to_string(1 + rnd.Next(kPlanets + 3)); };
    for (int i = 0; i < lines; ++i) {
        switch (rnd.Next(14)) {
            case 0:
            case 1:
            case 2:
            case 3:
                t += "U " + group() + "\n";
                break;
            case 4:
                t += "U " + group() + " " + std::to_string(1 + rnd.Next(3)) + (rnd.Next(2) ? " 0.5" : "") + "\n";
                break;
            case 5:
                t += "K " + group() + (rnd.Next(2) ? " 1" : "") + "\n";
                break;
            case 6:
                t += "L " + group() + (rnd.Next(2) ? " COL" : " CAP") + "\n";
                break;
            case 7:
                t += "S " + group() + " " + planet() + "\n";
                break;
            case 8:
                t += "B " + group() + " 1\n";
                break;
            case 9:
                t += "J " + group() + " Red\n";
                break;
            case 10:
                t += "P " + planet() + (rnd.Next(2) ? " CAP" : " Cruiser") + "\n";
                break;
            case 11:
                t += "R " + planet() + " COL " + planet() + "\n";
                break;
            case 12:
                t += "X " + group() + "\n";
                break;
            default:
                t += "G " + group() + " Rigel\n";
                break;
        }
    }
    return std::u16string(t.begin(), t.end());
}

// Orders on a turn of many fleets: groups join fleets (new ones too), split
// into them, leave them, are sent off alone or with their fleet, upgraded,
// scrapped and given away; fleets merge and are sent; relations change and
// the ship type most groups use is renamed between them.
std::u16string FleetOrderText(int lines, int groups, int fleets, uint64_t seed) {
    S_LCG rnd{seed};
    std::string t;
    auto group = [&] { return std::to_string(1 + rnd.Next(uint32_t(groups + groups / 20))); };
    auto planet = [&] { return "P" + std::to_string(1 + rnd.Next(kPlanets + 3)); };
    // A few names past the turn's fleets: joining them makes new fleets.
    auto fleet = [&] {
        const uint32_t k = rnd.Next(uint32_t(fleets + 4));
        return k == 0 ? std::string("Red") : "F" + std::to_string(k - 1);
    };
    int renamed = 0;
    for (int i = 0; i < lines; ++i) {
        switch (rnd.Next(17)) {
            case 0:
            case 1:
                t += "J " + group() + " " + fleet() + "\n";
                break;
            case 2:
                t += "J " + group() + " " + fleet() + " 1\n";
                break;
            case 3:
                t += "J " + fleet() + " " + fleet() + "\n";
                break;
            case 4:
            case 5:
                t += "S " + fleet() + " " + planet() + "\n";
                break;
            case 6:
                t += "S " + group() + " " + planet() + "\n";
                break;
            case 7:
                t += "S " + group() + " " + planet() + " 1\n";
                break;
            case 8:
                t += "B " + group() + "\n";
                break;
            case 9:
                t += "B " + group() + " 1\n";
                break;
            case 10:
                t += "X " + group() + (rnd.Next(2) ? " ALL\n" : " DRIVE 1\n");
                break;
            case 11:
                t += (rnd.Next(2) ? "A" : "W") + std::string(" Rigel\n");
                break;
            case 12:
                t += (rnd.Next(2) ? "K " + group() + " 1\n" : "G " + group() + " Rigel 1\n");
                break;
            case 13:
                t += (rnd.Next(2) ? "L " + group() + " COL\n" : "U " + group() + "\n");
                break;
            case 14: {
                const std::string from = renamed ? "Cruiser" + std::to_string(renamed) : "Cruiser";
                t += "T " + from + " Cruiser" + std::to_string(++renamed) + "\n";
                break;
            }
            default:
                t += "J " + group() + " Red\n";
                break;
        }
    }
    return std::u16string(t.begin(), t.end());
}

// Orders that change relations again and again, with Rigel, with Vega (whose
// first groups gifts make) and with every race at once ("Alpha", the
// importing race's own name), between gifts, splits, loads and unloads that
// move masses, and designs whose figures lie halfway between hundredths.
std::u16string RelationOrderText(int lines, int groups, uint64_t seed) {
    S_LCG rnd{seed};
    std::string t;
    auto group = [&] { return std::to_string(1 + rnd.Next(uint32_t(groups + groups / 20))); };
    auto planet = [&] { return "P" + std::to_string(1 + rnd.Next(kPlanets + 3)); };
    static const char* const kRaces[] = {"Rigel", "Vega", "Alpha"};
    static const char* const kFigures[] = {"0.125", "1.375", "2.5", "0.005", "10.875", "3.14159", "0"};
    auto figure = [&] { return std::string(kFigures[rnd.Next(7)]); };
    for (int i = 0; i < lines; ++i) {
        switch (rnd.Next(12)) {
            case 0:
            case 1:
            case 2:
                t += (rnd.Next(2) ? "A " : "W ") + std::string(kRaces[rnd.Next(3)]) + "\n";
                break;
            case 3:
                t += "G " + group() + (rnd.Next(2) ? " Vega" : " Rigel") + (rnd.Next(2) ? " 1\n" : "\n");
                break;
            case 4:
                t += "B " + group() + " 1\n";
                break;
            case 5:
                t += "U " + group() + "\n";
                break;
            case 6:
                t += "L " + group() + " COL\n";
                break;
            case 7:
                t += "S " + group() + " " + planet() + "\n";
                break;
            case 8:
                t += "D Design" + std::to_string(i) + " " + figure() + " 1 " + figure() + " " + figure() + " " +
                     figure() + "\n";
                break;
            case 9:
                t += "J " + group() + " Red\n";
                break;
            case 10:
                t += "K " + group() + " 1\n";
                break;
            default:
                t += "X " + group() + "\n";
                break;
        }
    }
    return std::u16string(t.begin(), t.end());
}

// The header carries the time the file was made: it is left out of the figure.
void ClearCreationTime(CGameDB& db) {
    CObjectLock<CGameDB> lock(&db);
    CGameDBView view(db, CGameDBView::AllAccess);
    const S_STORAGELINK entry = view.FindDirEntry(kKeyReport, RK_HEADER);
    if (S_GAMEDBHEADER* h = view.RecordAt<RK_HEADER>(S_STORAGELINK(view.EntryPage(entry), 0))) h->created = 0;
}

struct S_PINCASE {
    int groups;
    int lines;
    uint64_t seed;
    uint32_t options;
    uint64_t file;
    uint64_t orders;
    int fleets = 0;  // a turn of many fleets with fleet orders
    // A turn where Rigel has that many groups, with relation orders, imported
    // in two parts (the second meets the copies the first took).
    int rigelGroups = 0;
};

class ImportResultsPin : public ::testing::TestWithParam<S_PINCASE> {};

TEST_P(ImportResultsPin, FileAndOrderLinesStayAsBefore) {
    const S_PINCASE& c = GetParam();
    // The messages are pinned as a program without texts stores them (ids and
    // values), whatever texts other tests of this program have set.
    QTemporaryDir texts;
    QFile none(texts.path() + QStringLiteral("/none.xml"));
    ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    none.write("<strings/>");
    none.close();
    ASSERT_TRUE(CStringTable::Load(none.fileName()));
    CTestGame game(u"Alpha");
    game.registry->SetOptions(c.options);
    BuildTurn(*game.db, c.groups, c.seed, c.fleets, c.rigelGroups);
    {
        CObjectLock<CGameDB> lock(game.db.Get());
        if (c.rigelGroups > 0) {
            const std::u16string text = RelationOrderText(c.lines, c.groups, c.seed * 7 + 3);
            const size_t half = text.find(u'\n', text.size() / 2) + 1;
            ASSERT_TRUE(COrderImporter::ImportOrders(*game.db, text.substr(0, half)));
            ASSERT_TRUE(COrderImporter::ImportOrders(*game.db, text.substr(half)));
        } else {
            const std::u16string text = c.fleets > 0 ? FleetOrderText(c.lines, c.groups, c.fleets, c.seed * 7 + 3)
                                                     : OrderText(c.lines, c.groups, c.seed * 7 + 3);
            ASSERT_TRUE(COrderImporter::ImportOrders(*game.db, text));
        }
    }
    std::vector<S_ORDERLINE> lines;
    ASSERT_TRUE(game.db->GetOrders(lines));
    uint64_t orders = 14695981039346656037ull;
    for (const S_ORDERLINE& l : lines) {
        const QByteArray text = QString::fromStdU16String(l.line + u"|" + l.normalized + u"|" + l.message).toUtf8();
        orders = Fnv(text.constData(), size_t(text.size()), orders);
        orders = Fnv(reinterpret_cast<const char*>(&l.status), sizeof l.status, orders);
    }
    ClearCreationTime(*game.db);
    const QByteArray bytes = game.Bytes();
    const uint64_t file = Fnv(bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(file, c.file) << std::hex << "file 0x" << file;
    EXPECT_EQ(orders, c.orders) << std::hex << "orders 0x" << orders;
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedTurns, ImportResultsPin,
    ::testing::Values(
        S_PINCASE{200, 300, 1, 0, 0x2b4a6bdc2d12bfa6ull, 0x0e7a49700c9f0782ull},
        S_PINCASE{900, 1500, 2, 0, 0x47ebad524d1f5994ull, 0xb3fab0d6c8658862ull},
        S_PINCASE{900, 1500, 3, GO_ORIGINPOSITIONS, 0x39d2ea29071cad01ull, 0x6a1fe5818b7cc2c3ull},
        S_PINCASE{150, 700, 4, 0, 0x7c899326c092c605ull, 0xb934ab6bb6b5648bull, 6},
        S_PINCASE{150, 700, 5, GO_OPTIONSREAD | GO_FLEETTRANSPORTING, 0x38cb933dc72de848ull, 0xa753625c3de87805ull, 6},
        S_PINCASE{500, 1500, 6, uint32_t(GO_ORIGINPOSITIONS) | OO_MAXINORDERS, 0x22f3668bf6d29debull,
                  0x2f018f47b166b143ull, 14},
        S_PINCASE{900, 1200, 7, 0, 0xaaba841f1a711517ull, 0x637b02bcae233cceull, 0, 700},
        S_PINCASE{300, 900, 8, GO_ORIGINPOSITIONS, 0x8fdfc22e4f99e24aull, 0x54253854cf457560ull, 5, 400}));

}  // namespace
