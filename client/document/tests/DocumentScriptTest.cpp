// The document's tables and settings, and what scripts read through it over
// a turn imported from the sample report.
#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "client/script/TableItem.h"
#include "client/turndata/tools/ScriptFigures.h"
#include "client/turndata/tools/TurnPredicates.h"

namespace {

// Each test runs on a fresh fixture: a new document over a fake host, with turns 11 and 12 of the
// sample report open and turn 12 shown. Tests may therefore change selection, colours or options
// freely without disturbing one another.
class DocumentScriptTest : public ::testing::Test {
protected:
    // OnNewDocument gets an empty S_NEWGAME, so the game name and race the tests expect come from
    // the answer stored in the fake host, which must be set before that call. The turns are
    // imported last because the registry belongs to the document. A failed ASSERT here makes the
    // test framework skip the test body, so no test runs on a half-built document.
    void SetUp() override {
        host.m_NewGameAnswer = S_NEWGAME{0, u"Script", u"Zorgons", u"pw", u""};
        // Table 40124 gets a single column made from 40051, which is the one the field questions
        // look up. Rebuild has to follow SetColumn and come before the header is handed to the
        // catalogue.
        CTableHeader planets;
        planets.SetColumn(0, S_BUILTINCOLUMN{40051, 0, 0, 0, 0, 0, 50});
        planets.Rebuild();
        host.m_Catalog.SetHeader(40124, planets);
        doc = std::make_unique<CZELKDoc>(host);
        ASSERT_TRUE(doc->OnNewDocument(S_NEWGAME{}));
        for (uint16_t turn : {11, 12}) ASSERT_TRUE(ImportSampleTurn(*doc->GameData().Registry(), turn));
        // Only the key is set, so every test starts with turn 12 shown and no object selected.
        doc->Selection().SetKey(key);
    }
    // Reads the column's name back from the catalogue through its cell index, so the tests ask for
    // the name the header really carries and hold no copy of the text.
    std::u16string NameColumn() {
        const CTableHeader h = host.m_Catalog.Header(40124);
        return h.FindColumnByCellIndex(h.GetCellIndex(40051)).m_name.toStdU16String();
    }
    // Gives the expected value for a script figure by calling the turn data function itself under
    // the database's lock. The key must name an open turn, since the found database is used
    // without a check. The lock ends on return, so it is not held while the script is asked.
    float Direct(float (*fn)(CGameDB&, int32_t, int32_t), int32_t planet, int32_t turns) {
        auto db = doc->GameData().Registry()->Find(key);
        CObjectLock lock(db.Get());
        return fn(*db, planet, turns);
    }
    // The order of these three matters: host is initialised from dir's path, and doc is built on
    // host. Members are destroyed in reverse, so the document goes first, then the host, and the
    // folder last.
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    std::unique_ptr<CZELKDoc> doc;
    const S_GAMEKEY key{12, 0, u"Zorgons"};
    // Turn 40 is never imported, so this key stands for a turn without an open database.
    const S_GAMEKEY closed{40, 0, u"Zorgons"};
};

S_VARIABLE N(float n) { return S_VARIABLE(n); }
S_VARIABLE T(const char16_t* s) { return S_VARIABLE(std::u16string(s)); }
// A number becomes a fixed marker text, so comparing the answer with an expected string simply
// fails and Text() is not read from a value that holds no text.
std::u16string Str(S_VARIABLE v) { return v.Kind() == VK_STRING ? v.Text() : u"<number>"; }

// Each row gives a variable's code and the answer expected for turn 12. Codes 5, 7 and 19 answer
// with a marker text, and 99, a code without a variable, gives the number 0. The game was named
// "Script" in SetUp but is answered in lower case.
TEST_F(DocumentScriptTest, SystemVariables) {
    IVariablesAccess& game = doc->Script();
    const struct {
        int code;
        S_VARIABLE expected;
    } cases[] = {
        {1, T(u"script")},   {2, N(12)},           {3, T(u"Zorgons")}, {6, N(0)},  {5, T(u"<Object>")},
        {7, T(u"<Object>")}, {19, T(u"<Object>")}, {22, T(u"normal")}, {20, N(0)}, {99, N(0)},
    };
    for (auto c : cases) {
        S_VARIABLE v = game.GetSystemVariable(key, c.code);
        // The kind is compared first, because the expected kind then decides whether text or
        // number is read.
        EXPECT_EQ(v.Kind(), c.expected.Kind()) << c.code;
        if (c.expected.Kind() == VK_STRING) {
            EXPECT_EQ(v.Text(), c.expected.Text()) << c.code;
        } else {
            EXPECT_FLOAT_EQ(v.Number(), c.expected.Number()) << c.code;
        }
    }
    // The value behind code 4 depends on the sample report, so it is only required to be a
    // positive number; for a turn that is not open it must be exactly 0.
    S_VARIABLE votes = game.GetSystemVariable(key, 4);
    EXPECT_EQ(votes.Kind(), VK_NUMBER);
    EXPECT_GT(votes.Number(), 0.0f);
    EXPECT_FLOAT_EQ(game.GetSystemVariable(closed, 4).Number(), 0.0f);
}

TEST_F(DocumentScriptTest, PlanetFiguresByNumberAndName) {
    IVariablesAccess& game = doc->Script();
    // The expected value is for planet 1 after 3 turns, so both calls below must arrive at those
    // whole numbers, one by rounding and one through the planet's name.
    const float cap = Direct(&GetCapAfterTurns, 1, 3);
    // 0.6 rounds to 1; "#1" names the same planet; 2.6 turns round to 3.
    EXPECT_FLOAT_EQ(game.GetCap(key, N(0.6f), N(2.6f)).Number(), cap);
    EXPECT_FLOAT_EQ(game.GetCap(key, T(u"#1"), N(3)).Number(), cap);
    EXPECT_FLOAT_EQ(game.GetCol(key, N(1), N(3)).Number(), Direct(&GetColAfterTurns, 1, 3));
    EXPECT_FLOAT_EQ(game.GetMassProd(key, N(1), N(2)).Number(), Direct(&GetMassProduction, 1, 2));
    // A turn database that is not open answers the number 0.
    for (S_VARIABLE v :
         {game.GetCap(closed, N(1), N(3)), game.GetBombing(closed, N(1)), game.GetGroupsCount(closed, T(u"Zorgons")),
          game.GetRange(closed, N(1), N(2)), game.GetPlanet(closed, N(1), T(u"x"))}) {
        EXPECT_EQ(v.Kind(), VK_NUMBER);
        EXPECT_FLOAT_EQ(v.Number(), 0.0f);
    }
    auto db = doc->GameData().Registry()->Find(key);
    int32_t groups;
    {
        // The block limits the lock to the direct count; the script is asked after it is released.
        CObjectLock lock(db.Get());
        groups = GetGroupsCount(*db, u"Zorgons");
    }
    EXPECT_FLOAT_EQ(game.GetGroupsCount(key, T(u"Zorgons")).Number(), float(groups));
}

// Three kinds of failure are told apart: an object that is missing gives the text "Not found", a
// column that is missing gives a number, and a current planet that is not selected gives the
// number 0. A script can thus tell a missing planet from a distance of 0.
TEST_F(DocumentScriptTest, RangesAndFields) {
    IVariablesAccess& game = doc->Script();
    const float ab = game.GetRange(key, N(1), N(2)).Number();
    EXPECT_GT(ab, 0.0f);
    // Distance must not depend on direction, and a planet is at distance 0 from itself even when
    // it is named once by number and once by name.
    EXPECT_FLOAT_EQ(game.GetRange(key, N(2), N(1)).Number(), ab);
    EXPECT_FLOAT_EQ(game.GetRange(key, N(1), T(u"#1")).Number(), 0.0f);
    EXPECT_EQ(Str(game.GetRange(key, N(1), N(999))), u"Not found");
    // A field of the planets table by the column's name (the planet's production here).
    S_VARIABLE name = game.GetPlanet(key, N(1), S_VARIABLE(NameColumn()));
    // This stops the test if a number came back, as the lines below use the text.
    ASSERT_EQ(name.Kind(), VK_STRING);
    EXPECT_EQ(name.Text(), u"Cruiser");
    EXPECT_EQ(Str(game.GetPlanet(key, T(u"#1"), S_VARIABLE(NameColumn()))), name.Text());
    EXPECT_EQ(Str(game.GetPlanet(key, N(999), S_VARIABLE(NameColumn()))), u"Not found");
    EXPECT_EQ(game.GetPlanet(key, N(1), T(u"no such column")).Kind(), VK_NUMBER);
    EXPECT_EQ(Str(game.GetRace(key, T(u"Nobody"), T(u"x"))), u"Not found");
    EXPECT_EQ(Str(game.GetRoute(key, N(1), T(u"XYZ"), T(u"x"))), u"Not found");
    // Battles are numbered from 1 at a planet; only the first two can be asked for.
    EXPECT_EQ(Str(game.IsFight(key, N(1), N(3), T(u"Zorgons"))), u"Not found");
    EXPECT_EQ(Str(game.IsPresent(key, N(1), N(-1), T(u"Zorgons"))), u"Not found");
    // With a battle number in range, a race that takes no part is an ordinary answer, so the
    // result is a number and not "Not found".
    EXPECT_EQ(game.IsFight(key, N(1), N(1), T(u"Nobody")).Kind(), VK_NUMBER);
    EXPECT_FLOAT_EQ(game.IsPresent(key, N(1), N(2), T(u"Nobody")).Number(), 0.0f);
    // The current planet is the first selected object of the shown turn.
    EXPECT_FLOAT_EQ(game.GetCurrentPlanet(S_VARIABLE(NameColumn())).Number(), 0.0f);
    auto db = doc->GameData().Registry()->Find(key);
    S_STORAGELINK first;
    {
        // The link is looked up under the lock and kept as a plain value, so selecting it
        // afterwards needs no lock here.
        CObjectLock lock(db.Get());
        first = db->FindPlanetByNumber(1);
    }
    // With planet 1 selected, the current planet must give the same field as asking for planet 1
    // directly.
    doc->Selection().SelectOne(first, key);
    EXPECT_EQ(Str(game.GetCurrentPlanet(S_VARIABLE(NameColumn()))), name.Text());
}

// The script's battle questions give what the turn data says, for a planet
// asked by number or by name and for the first and the second battle there.
TEST_F(DocumentScriptTest, BattleQuestionsAnswerAsTheTurnData) {
    IVariablesAccess& game = doc->Script();
    auto db = doc->GameData().Registry()->Find(key);
    // Numbers and names are mixed so that both overloads of the turn data functions are compared.
    // Five planets, two battles and three races make 30 combinations, each asked for fighting and
    // for presence.
    const S_VARIABLE planets[] = {N(7), T(u"Krellhome"), N(11), T(u"Mystery"), N(1)};
    const char16_t* const races[] = {u"Zorgons", u"Krell", u"Nobody"};
    int fighting = 0, present = 0;
    for (const S_VARIABLE& planet : planets)
        for (int battle : {1, 2})
            for (const char16_t* race : races) {
                bool fights = false, isIn = false;
                {
                    CObjectLock lock(db.Get());
                    if (planet.IsNumber()) {
                        // Scripts count battles from 1 and the turn data from 0, so the script's
                        // battle 2 is index 1 here.
                        fights = IsRaceFighting(*db, int32_t(planet.Number()), battle - 1, race);
                        isIn = IsRaceInBattle(*db, int32_t(planet.Number()), battle - 1, race);
                    } else {
                        fights = IsRaceFighting(*db, planet.Text(), battle - 1, race);
                        isIn = IsRaceInBattle(*db, planet.Text(), battle - 1, race);
                    }
                }
                // The counters add up the true answers. Without them the test would also pass if
                // both sides said no to everything.
                fighting += fights;
                present += isIn;
                const std::u16string where = planet.IsNumber() ? u"#" : planet.Text();
                SCOPED_TRACE(QString::fromStdU16String(where + u" " + race).toStdString() + " battle " +
                             std::to_string(battle));
                EXPECT_FLOAT_EQ(game.IsFight(key, planet, N(float(battle)), T(race)).Number(), fights ? 1.0f : 0.0f);
                EXPECT_FLOAT_EQ(game.IsPresent(key, planet, N(float(battle)), T(race)).Number(), isIn ? 1.0f : 0.0f);
            }
    // The sample turn has battles: the questions are asked of real ones.
    EXPECT_GT(fighting, 0);
    EXPECT_GT(present, 0);
    // A turn that is not open answers the number 0.
    EXPECT_FLOAT_EQ(game.IsFight(closed, N(7), N(1), T(u"Zorgons")).Number(), 0.0f);
    EXPECT_FLOAT_EQ(game.IsPresent(closed, N(7), N(1), T(u"Zorgons")).Number(), 0.0f);
}

TEST_F(DocumentScriptTest, ContextsColoursAndSharedVariables) {
    VARIABLE_SCOPE scope;
    doc->Script().FillScriptContext(scope);
    EXPECT_EQ(scope[u"racename"].Text(), u"Zorgons");
    EXPECT_FLOAT_EQ(scope[u"turn"].Number(), 12.0f);
    // The stored object is held through another interface, so it is cast to IVariablesAccess
    // before the addresses are compared; pointers to different bases of one object may differ.
    EXPECT_EQ(dynamic_cast<IVariablesAccess*>(scope[u"game"].GetObject()),
              static_cast<IVariablesAccess*>(&doc->Script()));
    EXPECT_EQ(scope[u"application"].GetObject(), static_cast<IBasicAccess*>(&host.m_AppCommon));
    // A plain number takes the console's place, which is enough to see that InitContext carries
    // the entry from one scope to the other.
    scope[u"console"] = S_VARIABLE(7.0f);
    VARIABLE_SCOPE target;
    doc->Script().InitContext(scope, target);
    EXPECT_FLOAT_EQ(target[u"console"].Number(), 7.0f);
    EXPECT_EQ(target.count(u"allvotes"), 0u);
    // Colour names are matched with their exact case.
    EXPECT_TRUE(doc->Script().IsValidColor(T(u"Navy")));
    EXPECT_FALSE(doc->Script().IsValidColor(T(u"navy")));
    // An unset key gives 65535 for turn and section.
    CZELKDoc empty(host);
    VARIABLE_SCOPE s2;
    empty.Script().FillScriptContext(s2);
    EXPECT_FLOAT_EQ(s2[u"turn"].Number(), 65535.0f);
    EXPECT_FLOAT_EQ(s2[u"section"].Number(), 65535.0f);
    // The game's shared variables are the document's own, not the application's.
    VARIABLE_SCOPE bound{{u"x", S_VARIABLE(5.0f)}};
    // Binds x into group g of the document, then reads a group of the same name from both sides:
    // only the document's may contain x.
    doc->Script().BindCommon({u"x"}, u"g", bound);
    VARIABLE_SCOPE group;
    doc->Script().GetGroup(u"g", group);
    VARIABLE_SCOPE appGroup;
    host.m_AppCommon.GetGroup(u"g", appGroup);
    EXPECT_EQ(group.count(u"x"), 1u);
    EXPECT_EQ(appGroup.count(u"x"), 0u);
}

// SelectOne returns true only when the selection or its turn really changed, and a call that
// changes nothing must leave the document unmodified.
TEST_F(DocumentScriptTest, SelectObjectChangesOnlyWhatDiffers) {
    doc->Selection().SelectOne(S_STORAGELINK(), key);  // empty stays empty
    std::list<S_SELECTIONITEM> out;
    // Cleared here so that the check after the next call sees only what that call did.
    doc->SetModifiedFlag(false);
    EXPECT_FALSE(doc->Selection().SelectOne(S_STORAGELINK(), key));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(doc->Selection().SelectOne(S_STORAGELINK(4, 1), key));
    // The race name in a key is compared without regard to case, so this is the same object in the
    // same turn.
    EXPECT_FALSE(doc->Selection().SelectOne(S_STORAGELINK(4, 1), S_GAMEKEY(12, 0, u"ZORGONS")));
    EXPECT_TRUE(doc->Selection().SelectOne(S_STORAGELINK(), key));
    doc->Selection().Get(out);
    EXPECT_TRUE(out.empty());
    // Both the turn and the object differ here; Get then returns the new key and fills the list
    // with the one new link.
    EXPECT_TRUE(doc->Selection().SelectOne(S_STORAGELINK(5, 2), S_GAMEKEY(11, 0, u"Zorgons")));
    EXPECT_EQ(doc->Selection().Get(out), S_GAMEKEY(11, 0, u"Zorgons"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().link, S_STORAGELINK(5, 2));
    EXPECT_TRUE(doc->IsModified());
}

// A step forward needs a higher open turn in the registry, while a step back is decided from the
// key alone, which is why that check is static and stops at turn 0.
TEST_F(DocumentScriptTest, TurnStepsAndDescriptions) {
    EXPECT_FALSE(doc->GameData().CanStepToNextTurn(doc->Selection().Key()));  // 12 is the highest open turn
    EXPECT_TRUE(CDocumentGameData::CanStepToPreviousTurn(doc->Selection().Key()));
    doc->Selection().SetKey(S_GAMEKEY(11, 0, u"Zorgons"));
    EXPECT_TRUE(doc->GameData().CanStepToNextTurn(doc->Selection().Key()));
    doc->Selection().SetKey(S_GAMEKEY(0, 0, u"Zorgons"));
    EXPECT_FALSE(CDocumentGameData::CanStepToPreviousTurn(doc->Selection().Key()));
    // Starts as true so that the call is seen to clear it. Turn 0 is not open, so the false answer
    // means "cannot tell" and not "no battles"; callers have to look at known as well.
    bool known = true;
    EXPECT_FALSE(doc->GameData().TurnHasRecords(doc->Selection().Key(), RK_BATTLE, known));
    EXPECT_FALSE(known);

    // The ending _RIP is dropped in either case before the name is used, so Orcs, Orcs_RIP and
    // Orcs_rip share one description. The rest of the name keeps its case, so orcs_rip finds
    // nothing.
    doc->Descriptions().SetRace(u"Zorgons", u"Orcs_RIP", u"gone");
    EXPECT_EQ(doc->Descriptions().Race(u"Zorgons", u"Orcs"), u"gone");
    EXPECT_EQ(doc->Descriptions().Race(u"Zorgons", u"orcs_rip"), u"");  // names compare exactly
    EXPECT_EQ(doc->Descriptions().Race(u"Zorgons", u"Orcs_rip"), u"gone");
    // An empty text removes the entry instead of storing it, as the count of 0 below shows.
    doc->Descriptions().SetRace(u"Zorgons", u"Orcs", u"");
    EXPECT_EQ(doc->Descriptions().Race(u"Zorgons", u"Orcs_RIP"), u"");
    doc->Descriptions().SetShipType(u"Krell", u"Drone", u"fast");
    EXPECT_EQ(doc->Descriptions().ShipType(u"Krell", u"Drone"), u"fast");
    EXPECT_EQ(doc->Descriptions().ShipTypes().at(u"Krell").at(u"Drone"), u"fast");  // kept per race
    EXPECT_EQ(doc->Descriptions().Races().at(u"Zorgons").count(u"Orcs"), 0u);
    doc->Descriptions().SetShipType(u"Krell", u"Drone", u"");
    EXPECT_EQ(doc->Descriptions().ShipType(u"Krell", u"Drone"), u"");
}

TEST_F(DocumentScriptTest, RaceColoursFallBackToTheColourTable) {
    // Builds the two colours the fake host's table is expected to hold for an entry: item(4) is
    // 0x40001 and 0x40002. Each entry and each half has its own value, so a mix-up shows. They
    // stay below 24 bits, so the float a script gets holds them exactly.
    auto item = [](int id) {
        return std::pair<uint32_t, uint32_t>{uint32_t(id) * 0x10000u + 1, uint32_t(id) * 0x10000u + 2};
    };
    const S_RACECOLORS own = doc->Descriptions().GetRaceColors(u"Zorgons", true);
    EXPECT_EQ(own.colors[0], item(4).first);
    EXPECT_EQ(own.colors[3], item(4).second);
    // The flag chooses the set of fallback entries: for another race, false takes 5 and 6 for the
    // map, and true takes 27 and 28 for the charts.
    const S_RACECOLORS map = doc->Descriptions().GetRaceColors(u"Krell", false);
    EXPECT_EQ(map.colors[0], item(5).first);
    EXPECT_EQ(map.colors[1], item(6).first);
    EXPECT_EQ(map.colors[2], item(5).second);
    const S_RACECOLORS charts = doc->Descriptions().GetRaceColors(u"Krell", true);
    EXPECT_EQ(charts.colors[0], item(27).first);
    EXPECT_EQ(charts.colors[3], item(28).second);
    // The sample's terms put the Zorgons at war with the Krell: their colour is
    // the second of an entry, the hostile planets' colour without one; a race
    // the report does not know is not hostile.
    EXPECT_FLOAT_EQ(doc->Script().GetRacesColor(key, T(u"Krell")).Number(), float(item(6).first));
    EXPECT_FLOAT_EQ(doc->Script().GetRacesColor(key, T(u"Nobody")).Number(), float(item(5).first));
    // Colours set for a race replace the table's. The same pair goes to both races, so the answers
    // differ only by relation: Krell, at war, gives colors[1] and Nobody gives colors[0].
    S_RACECOLORS mine;
    mine.colors[0] = 0x123456;
    mine.colors[1] = 0x654321;
    doc->Descriptions().SetColors(u"Krell", mine);
    doc->Descriptions().SetColors(u"Nobody", mine);
    EXPECT_EQ(doc->Descriptions().GetRaceColors(u"Krell", true).colors[0], 0x123456u);
    EXPECT_FLOAT_EQ(doc->Script().GetRacesColor(key, T(u"Krell")).Number(), float(0x654321));
    EXPECT_FLOAT_EQ(doc->Script().GetRacesColor(key, T(u"Nobody")).Number(), float(0x123456));
    EXPECT_FLOAT_EQ(doc->Script().GetRacesColor(closed, T(u"Krell")).Number(), 0.0f);
    // The map's colours: every race of the turn but the own one.
    const auto colors = doc->Descriptions().GetRaceColorMap(key);
    EXPECT_EQ(colors.size(), 3u);
    EXPECT_FALSE(colors.count(u"Zorgons"));
    EXPECT_EQ(colors.at(u"Krell"), 0x654321u);
    // No colours were set for this race, so it falls back to the table's entry 6, the one used for
    // colors[1] above.
    EXPECT_EQ(colors.at(u"Mordax_RIP"), item(6).first);
}

// Production 2 survives only if both option flags are set and the name is _terraforming in any
// case; otherwise it becomes 5. The third row shows that the name alone does not rescue production
// 3, the fourth that the terraforming flag does not count until the options are read, and the last
// that production 1 is left alone.
TEST_F(DocumentScriptTest, PlanetDevelopmentsKeepTerraformingOnlyWhenTheGameHasIt) {
    const struct {
        uint32_t options;
        int32_t production;
        const char16_t* name;
        int32_t expected;
    } cases[] = {
        {GO_OPTIONSREAD | GO_TERRAFORMING, 2, u"_terraforming", 2},
        {GO_OPTIONSREAD | GO_TERRAFORMING, 2, u"Lasers", 5},
        {GO_OPTIONSREAD | GO_TERRAFORMING, 3, u"_Terraforming", 5},
        {GO_TERRAFORMING, 2, u"_Terraforming", 5},
        {0, 1, u"", 1},
    };
    for (const auto& c : cases) {
        doc->GameData().Registry()->SetOptions(c.options);
        CPlanetDevElement e;
        e.planet.number = 7;
        e.planet.production = c.production;
        e.production = c.name;
        std::vector<CPlanetDevElement> list{e};
        // The options are already in place when the list is handed over, and its single element is
        // then the current one.
        doc->PlanetDevelopments().SetAll(list);
        CPlanetDevElement out;
        ASSERT_TRUE(doc->PlanetDevelopments().GetCurrent(out));
        EXPECT_EQ(out.planet.production, c.expected) << c.options << " " << c.production;
    }
}

// The settings are edited in a copy and handed back, so the document has to find the differences
// itself. Changing a password must lead to one call that names only that race.
TEST_F(DocumentScriptTest, SettingsTellTheTransportOnlyWhatChanged) {
    S_GAMESETTINGS s = doc->GetGameSettings();
    ASSERT_EQ(s.races.size(), 1u);
    s.races[0].info.password = u"new";
    // Setting up the document may already have made calls, so the test counts from here.
    const size_t before = host.m_Transport.Calls().size();
    doc->SetGameSettings(s);
    auto calls = host.m_Transport.Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), u"UpdateRaces script Zorgons");
    EXPECT_EQ(doc->Races().Password(u"Zorgons"), u"new");
    // The copy now matches the document's password, so the server is the only difference. The
    // config update is expected second to last, with one more call after it.
    s.connection.directServer = u"127.0.0.1";
    doc->SetGameSettings(s);
    calls = host.m_Transport.Calls();
    EXPECT_EQ(calls[calls.size() - 2], u"UpdateConfig script");
}

}  // namespace
