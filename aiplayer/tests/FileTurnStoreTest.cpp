/*
 * Checks the report parser, the filter language, the file-backed turn store and the store of AI
 * values, mostly against one fixture report of race Alpha in game Orion at turn 5. A typical test
 * decodes that report, builds a section from its text, selects objects by filter and compares them
 * with known numbers, so a change to the fixture changes expectations in many tests. Order calls
 * are checked twice, by the text of the order sheet and by the state the objects show afterwards.
 * Tests that write files do so in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "aiplayer/FileTurnStore.h"
#include "aiplayer/FilterExpression.h"

using namespace TELD;

namespace {

QString Fixture() { return QStringLiteral(ZELK_TEST_DATA "/alpha_t5.rep"); }

// EXPECT_TRUE is used because ASSERT_TRUE returns without a value and fits only void functions.
// After a failed open an empty array is decoded and the calling test goes on.
QString FixtureText() {
    QFile f(Fixture());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return CFileTurnStore::DecodeReport(f.readAll());
}

// Lists count their items from 1. The order is kept, so comparisons check the order of the
// selection as well as its content.
std::vector<int> Numbers(const std::shared_ptr<IPlanetList>& list) {
    std::vector<int> out;
    for (int i = 1; i <= list->Count(); ++i) out.push_back(list->Item(i)->Number());
    return out;
}

std::shared_ptr<IRace> Alpha(IRaceSection& s) { return s.SelectRaces(QString())->Find(QStringLiteral("Alpha")); }

// Turns a thrown CComError into its code and gives S_OK when nothing is thrown, so a missing error
// shows up as a plain mismatch. Other exceptions pass through to the test framework.
HRESULT CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CComError& e) {
        return e.Code();
    }
    return S_OK;
}

}  // namespace

TEST(ReportModel, ReadsTheTablesTheAutomatedPlayerUses) {
    S_REPORTMODEL m;
    QString error;
    ASSERT_TRUE(ReadReport(FixtureText(), m, error)) << error.toStdString();
    EXPECT_EQ(m.race, QStringLiteral("Alpha"));
    EXPECT_EQ(m.game, QStringLiteral("Orion"));
    EXPECT_EQ(m.turn, 5);
    // The sizes are asserted before the indexing below, because a short vector would otherwise be
    // read past its end.
    ASSERT_EQ(m.races.size(), 3u);
    EXPECT_EQ(m.races[2].relation, QStringLiteral("War"));
    EXPECT_FLOAT_EQ(m.races[1].drives, 2);
    EXPECT_EQ(m.shipTypes.size(), 4u);
    EXPECT_EQ(m.planets.size(), 7u);
    EXPECT_EQ(m.Planet(1)->owner, QStringLiteral("Alpha"));
    EXPECT_EQ(m.Planet(3)->producing, QStringLiteral("Fighter"));
    EXPECT_TRUE(m.Planet(5)->owner.isEmpty());
    EXPECT_FALSE(m.Planet(7)->identified);
    ASSERT_EQ(m.groups.size(), 5u);
    EXPECT_EQ(m.groups[1].destination, 2);
    EXPECT_EQ(m.groups[1].fleet, QStringLiteral("Armada"));
    EXPECT_EQ(m.groups[4].destination, 7);
    EXPECT_EQ(m.groups[4].origin, 1);
    ASSERT_EQ(m.battles.size(), 1u);
    EXPECT_EQ(m.battles[0].planet, 3);
    EXPECT_EQ(m.battles[0].ships[QStringLiteral("Alpha")], std::make_pair(3, 2));
    ASSERT_EQ(m.bombings.size(), 1u);
    EXPECT_EQ(m.bombings[0].attacker, QStringLiteral("Beta"));
    EXPECT_FLOAT_EQ(m.bombings[0].amount, 25);
    ASSERT_EQ(m.routes.size(), 2u);
    EXPECT_EQ(m.routes[0].to, 1);
    EXPECT_EQ(m.routes[1].kind, 3);
    EXPECT_EQ(m.fleets.size(), 1u);
}

TEST(ReportModel, ABattleNamesThePlanetTheReaderCannotSee) {
    // The client's parser takes the name of an unidentified planet from its
    // battle's title; the player must know that planet by the same name.
    QString text = FixtureText();
    // If the fixture's title were worded differently the replacement would do nothing, and the
    // check for planet 7 would fail, since the fixture's own battle is at #3.
    text.replace(QStringLiteral("Battle at (#3) Bellatrix"), QStringLiteral("Battle at (#7) Vega"));
    S_REPORTMODEL m;
    QString error;
    ASSERT_TRUE(ReadReport(text, m, error)) << error.toStdString();
    ASSERT_EQ(m.battles.size(), 1u);
    EXPECT_EQ(m.battles[0].planet, 7);
    EXPECT_EQ(m.Planet(7)->name, QStringLiteral("Vega"));
    EXPECT_FALSE(m.Planet(7)->identified);
    EXPECT_EQ(m.PlanetNumber(QStringLiteral("Vega")), 7);
    // A planet that is seen keeps the name of its table.
    EXPECT_EQ(m.Planet(3)->name, QStringLiteral("Bellatrix"));
}

TEST(ReportModel, TextThatIsNoReportIsRefused) {
    S_REPORTMODEL m;
    QString error;
    EXPECT_FALSE(ReadReport(QStringLiteral("hello\nworld\n"), m, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileTurnStore, FiltersSelectPlanetsByOwnerReachAndPresence) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    EXPECT_EQ(Numbers(s->SelectPlanets(QStringLiteral("{Owner}==\"Alpha\""))), (std::vector<int>{0, 1}));
    // The galaxy of size 100 wraps: #4 at (90, 90) lies 28.3 from Alphaprime at (10, 10).
    EXPECT_EQ(Numbers(s->SelectPlanets(QStringLiteral("{Range}<60.000000"))), (std::vector<int>{0, 1, 3, 5, 4, 7}));
    // #3 is not Alpha's and comes in through the presence test alone, which shows that either half
    // of the condition is enough.
    EXPECT_EQ(
        Numbers(s->SelectPlanets(QStringLiteral("{Owner}==\"Alpha\" || IsPresentOnPlanet({Num},\"Alpha\",\"\")"))),
        (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(s->SelectRaces(QStringLiteral("{Status}==\"War\" && Right({Name},4)!=\"_RIP\""))->Count(), 1);
    EXPECT_EQ(s->SelectBombings(QStringLiteral("{Victim}==\"Alpha\""))->Count(), 1);
    EXPECT_EQ(s->SelectBombings(QStringLiteral("{Victim}==\"Beta\""))->Count(), 0);
}

TEST(FileTurnStore, GroupsAnswerTheGeneratorsFilters) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    auto alpha = Alpha(*s);
    ASSERT_NE(alpha, nullptr);
    // The runs of spaces belong to the test: the parser has to skip them. Fleet "-" picks groups
    // that are in no fleet.
    auto scouts = alpha->SelectGroups(QStringLiteral(
        "{DrivesTech}>0 &&              {Status}==\"InOrbit\" &&              {Count}>0 &&             {WeaponsTech}<1 "
        "&&             {ShieldsTech}<1 &&             {CargoTech}<1 &&             {Fleet}==\"-\""));
    ASSERT_EQ(scouts->Count(), 2);
    EXPECT_EQ(scouts->Item(1)->Ships(), 2);
    // GetPlanet reads a field of another object: the owner of the planet the group stands at is
    // compared with the group's own {Owner}.
    auto home = alpha->SelectGroups(
        QStringLiteral("{Status}==\"InOrbit\" &&                    {Count}>0 &&                    "
                       "GetPlanet({#Destination},\"Owner\")=={Owner}"));
    EXPECT_EQ(home->Count(), 2);  // the cruisers at Alphaprime and the scouts at Alnair
    // 20.5 away at 8.33 a turn: it arrives on turn 8.
    EXPECT_EQ(alpha->SelectGroups(QStringLiteral("({Load}==\"CAP\" || {Load}==\"COL\") && {Arrival}<=7"))->Count(), 0);
    // 20.5 / 8.33 is 2.46, rounded up to 3 whole turns, and 5 + 3 = 8; so the limit of 7 misses
    // the group and 8 includes it.
    auto cargo = alpha->SelectGroups(QStringLiteral("({Load}==\"CAP\" || {Load}==\"COL\") && {Arrival}<=8"));
    ASSERT_EQ(cargo->Count(), 1);
    EXPECT_FLOAT_EQ(cargo->Item(1)->Quantity(), 6);
    EXPECT_EQ(alpha->SelectShipTypes(QStringLiteral("{Drives}==1 && {Mass}==1"))->Count(), 1);
    EXPECT_EQ(alpha
                  ->SelectGroups(
                      QStringLiteral("{Status}==\"InOrbit\" && GetShipType({Owner},{Name},\"Drives\")>4 && {Count}>0"))
                  ->Count(),
              1);
}

TEST(FileTurnStore, OrdersAreWrittenInTheServersLanguage) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    auto alpha = Alpha(*s);
    auto planets = s->SelectPlanets(QStringLiteral("{Owner}==\"Alpha\""));
    auto home = planets->Item(1);
    home->SetName(QStringLiteral("Alpha_0"));
    auto rigel = s->SelectPlanets(QStringLiteral("{Num}==5"))->Item(1);
    auto scouts = alpha->SelectGroups(QStringLiteral("{Name}==\"Scout\" && {Status}==\"InOrbit\""));
    scouts->Item(2)->Send(*rigel, 1);
    home->SetRoute(2, rigel);
    auto betelgeuse = s->SelectPlanets(QStringLiteral("{Num}==2"))->Item(1);
    home->SetRoute(0, betelgeuse);  // 60.2 away, beyond the reach of 60: the game would refuse it
    scouts->Item(1)->Send(*betelgeuse, 1);
    s->SelectRoutes(QString())->Item(1)->Remove();
    home->ProduceTechnology(1);
    planets->Item(2)->ProduceCargo(0);
    s->DesignShipType(QStringLiteral("Drone"), 1, 0, 0, 0, 0);
    s->DesignShipType(QStringLiteral("Bad"), 1, 0, 0, 0.5f, 0);  // the game refuses a shield block under 1
    // Selecting Drone by filter works only because the design call above has already put the type
    // into the model; coming after it also puts the D line before the P line that needs it.
    home->ProduceShips(*alpha->SelectShipTypes(QStringLiteral("{Name}==\"Drone\""))->Item(1));
    // Zero ships and zero level drop out of the line, leaving "X 0 ALL".
    alpha->SelectGroups(QStringLiteral("{Name}==\"Cruiser\""))->Item(1)->Upgrade(4, 0, 0);
    auto beta = s->SelectRaces(QStringLiteral("{Name}==\"Beta\""))->Item(1);
    beta->DeclareWar();
    // Thirteen order calls give ten lines, in call order; the three without a line are the route
    // and the send to #2 and the design Bad.
    EXPECT_EQ(s->Orders()->Text(), QStringLiteral("N #0 Alpha_0\n"
                                                  "S 3 #5 1\n"
                                                  "R #0 COL #5\n"
                                                  "R #0 CAP\n"
                                                  "P #0 WEAPONS\n"
                                                  "P #1 CAP\n"
                                                  "D Drone 1.00 0 0.00 0.00 0.00\n"
                                                  "P #0 Drone\n"
                                                  "X 0 ALL\n"
                                                  "W Beta\n"));
    // The model follows the orders: one scout left in orbit at Alnair, one on its way, the cruisers upgrading.
    EXPECT_EQ(alpha->SelectGroups(QStringLiteral("{Status}==\"InOrbit\""))->Count(), 2);
    EXPECT_EQ(alpha->SelectGroups(QStringLiteral("{Status}==\"Launched\" && {#Destination}==5"))->Count(), 1);
    EXPECT_EQ(s->SelectRaces(QStringLiteral("{Status}==\"War\""))->Count(), 2);
    s->ClearOrders();
    EXPECT_EQ(s->Orders()->Text(), QString());
}

TEST(FileTurnStore, BattlesAndBombingsAnswerForTheRace) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    auto alpha = Alpha(*s);
    auto battle = s->SelectBattles(QString())->Item(1);
    EXPECT_EQ(battle->Planet()->Number(), 3);
    // The result belongs to the race asked, not to the battle: Alpha gets 3 and Gamma 1 from the
    // same one.
    EXPECT_EQ(battle->ResultFor(*alpha), 3);
    EXPECT_EQ(battle->ResultFor(*s->SelectRaces(QStringLiteral("{Name}==\"Gamma\""))->Item(1)), 1);
    auto bombing = s->SelectBombings(QString())->Item(1);
    EXPECT_EQ(bombing->Attacker()->Name(), QStringLiteral("Beta"));
    EXPECT_FLOAT_EQ(bombing->Amount(), 25);
}

TEST(FileTurnStore, RaceMeasures) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    auto alpha = Alpha(*s);
    auto beta = s->SelectRaces(QStringLiteral("{Name}==\"Beta\""))->Item(1);
    auto gamma = s->SelectRaces(QStringLiteral("{Name}==\"Gamma\""))->Item(1);
    EXPECT_FLOAT_EQ(alpha->Weight(), 1350);
    EXPECT_FLOAT_EQ(alpha->Counterweight(), 100 + 50);
    EXPECT_EQ(beta->Excluded(), 0);
    EXPECT_EQ(gamma->Excluded(), 1);
    EXPECT_EQ(alpha->Eligible(), 0);
    EXPECT_EQ(beta->Eligible(), 1);
    EXPECT_EQ(gamma->Eligible(), 0);                              // no planet of Gamma is known
    EXPECT_FLOAT_EQ(beta->DistanceTo(*alpha), std::sqrt(50.0f));  // Bellatrix to Alnair
}

TEST(FilterExpression, ErrorsAreBadDataWithAReason) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    // Each text breaks a different rule: a missing operand, an open bracket, an unknown field, an
    // unknown function, an open string and two values without an operator. The filter is printed
    // when its check fails.
    for (const char* filter : {"{Owner}==", "({Size}>1", "{Nothing}==1", "Unknown(1)", "\"open", "{Size} 1"})
        EXPECT_EQ(CodeOf([&] { s->SelectPlanets(QString::fromLatin1(filter)); }), E_BADDATA) << filter;
}

TEST(FilterExpression, OperatorsAndEscapes) {
    struct Fields : IFilterContext {
        // Every field but Name is the number 3, which the cases below rely on for {N}.
        FilterValue Field(const QString& n) override {
            if (n == QStringLiteral("Name")) return QStringLiteral("Al\"ph\\a_RIP");
            return 3.0;
        }
        // Returns 0 for any function, so the Right cases can pass only if the expression works out
        // Right itself instead of asking the context.
        FilterValue Call(const QString&, const std::vector<FilterValue>&) override { return 0.0; }
    } fields;
    // Numbers are compared with a tolerance: 3.004 equals 3 but 3.01 does not. The case -{N}+4
    // gives 1 because the minus binds to {N} alone; taken over the sum it would give -7. In the
    // escape case the filter itself holds Al\"ph\\a_RIP, which unescapes to Al"ph\a_RIP.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"{N}==3.004", true},
        {"{N}==3.01", false},
        {"{N}/{N}==1 && !({N}<3)", true},
        {"{N}>3 || {N}<=3", true},
        {"-{N}+4==1", true},
        {"{Name}==\"Al\\\"ph\\\\a_RIP\"", true},
        {"Right({Name},4)==\"_RIP\"", true},
        {"Right({Name},4)!=\"_RIP\"", false},
        {"{N}*2>=6 && {N}!=4", true},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(CFilterExpression(QString::fromLatin1(text)).Matches(fields), expected) << text;
}

TEST(FileTurnStore, KeepsReportsByGameRaceAndTurn) {
    QTemporaryDir dir;
    CFileTurnStore store;
    // Identifying a file needs no open game folder; the game name it yields here decides which
    // folder is opened next.
    const S_FILEIDENTITY id = store.IdentifyFile(Fixture());
    EXPECT_EQ(id.kind, 1);
    EXPECT_EQ(id.race, QStringLiteral("Alpha"));
    EXPECT_EQ(id.game, QStringLiteral("Orion"));
    EXPECT_EQ(id.turn, 5);
    store.OpenGameFolder(dir.path(), id.game);
    EXPECT_EQ(store.GetRaceSection(QStringLiteral("Alpha"), 5), nullptr);
    ASSERT_NE(store.LoadReport(Fixture()), nullptr);
    EXPECT_NE(store.GetRaceSection(QStringLiteral("Alpha"), 5), nullptr);
    EXPECT_EQ(store.GetRaceSection(QStringLiteral("Alpha"), 6), nullptr);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Orion/Alpha/5.rep"))));

    CFileTurnStore other;
    other.OpenGameFolder(dir.path(), QStringLiteral("Vega"));
    // A store opened for one game refuses the report of another, so the turns of two games do not
    // mix.
    EXPECT_EQ(CodeOf([&] { other.LoadReport(Fixture()); }), E_INVALIDARG);
    // A missing file is an error, whereas one that exists but is no report is answered with kind
    // 0.
    EXPECT_EQ(CodeOf([&] { other.IdentifyFile(dir.filePath(QStringLiteral("missing.rep"))); }), E_FILENOTFOUND);
    EXPECT_EQ(CodeOf([&] { CFileTurnStore().OpenGameFolder(QString(), QStringLiteral("Orion")); }), E_INVALIDARG);
}

TEST(FileTurnStore, AFileThatIsNoReportIsOfNoKind) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("nothing to see\n");
    f.close();
    EXPECT_EQ(CFileTurnStore().IdentifyFile(f.fileName()).kind, 0);
}

TEST(FileTurnStore, NamesNeverLeaveTheDataFolder) {
    // Dots and slashes become percent codes, so a name used as a folder cannot climb out of its
    // parent. An empty name becomes %00, because an empty path part would drop a folder level.
    EXPECT_EQ(CFileTurnStore::SafeComponent(QStringLiteral("../x")), QStringLiteral("%2E%2E%2Fx"));
    EXPECT_EQ(CFileTurnStore::SafeComponent(QStringLiteral("Orion_2-b")), QStringLiteral("Orion_2-b"));
    EXPECT_EQ(CFileTurnStore::SafeComponent(QString()), QStringLiteral("%00"));
}

TEST(FileAIStore, KeepsValuesAndBlocksAcrossInstancesAndSetsADamagedFileAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Alpha.ais"));
    {
        // The inner scope ends the first instance before the second opens, so the second can have
        // its values only from the file.
        CFileAIStore store(path);
        EXPECT_EQ(store.GetValue(QStringLiteral("peaceful")), QString());
        EXPECT_FALSE(store.GetBlock(0).has_value());
        store.SetValue(QStringLiteral("peaceful"), QStringLiteral("true"));
        store.SetBlock(1, QByteArray("\x01\x00", 2));
    }
    {
        CFileAIStore store(path);
        EXPECT_EQ(store.GetValue(QStringLiteral("peaceful")), QStringLiteral("true"));
        EXPECT_EQ(store.GetBlock(1), QByteArray("\x01\x00", 2));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    CFileAIStore damaged(path);
    // Damage is no error for the caller: the store starts empty and the old file is kept under the
    // .damaged name.
    EXPECT_EQ(damaged.GetValue(QStringLiteral("peaceful")), QString());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".damaged")));
}

TEST(FileTurnStore, AWelcomeLetterIsImportedForTheGamesOptions) {
    QTemporaryDir dir;
    const QString letter = dir.filePath(QStringLiteral("welcome.txt"));
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "Welcome to new Ferund Vorlax game Orion!\r\n\r\nYour race: Alpha\r\nYour password: x\r\n\r\n"
        "Options list:\r\n\r\n1 planet version.\r\nA command disabled.\r\nBombs.\r\n\r\nTo get the turn schedule\r\n");
    f.close();
    CFileTurnStore store;
    const S_FILEIDENTITY id = store.IdentifyFile(letter);
    EXPECT_EQ(id.kind, 3);
    EXPECT_EQ(id.game, QStringLiteral("Orion"));
    EXPECT_EQ(id.race, QStringLiteral("Alpha"));
    store.OpenGameFolder(dir.path(), id.game);
    EXPECT_EQ(store.GameOption(), 0);
    store.ImportFile(letter);
    EXPECT_EQ(store.GameOption(), 1);
    // Import refuses a report with E_BADDATA; reports go in through LoadReport.
    EXPECT_EQ(CodeOf([&] { store.ImportFile(Fixture()); }), E_BADDATA);
}

TEST(FileTurnStore, CargoMovesBetweenGroupsAndPlanetsAsTheServerSettlesIt) {
    auto s = CFileTurnStore::SectionFromText(FixtureText());
    auto alpha = Alpha(*s);
    auto home = s->SelectPlanets(QStringLiteral("{Num}==0"))->Item(1);
    auto cruisers = alpha->SelectGroups(QStringLiteral("{Name}==\"Cruiser\""))->Item(1);
    // Kind 2 is colonists. Zero ships and zero amount set no limit, so all 0.5 colonists on the
    // planet go aboard, and both zeros are left out of the line "L 0 COL".
    cruisers->LoadCargo(2, 0, 0);
    EXPECT_FLOAT_EQ(home->ColonistStock(), 0);  // 0.5 colonists fit easily into 5 holds
    EXPECT_FLOAT_EQ(cruisers->Quantity(), 0.5f);
    EXPECT_EQ(cruisers->GetText(QStringLiteral("Load")), QStringLiteral("COL"));
    // Unloading also settles the planet: 0.5 colonists at 8 people each raise the population from
    // 900 to 904, and the capital stock goes into industry though no capital was unloaded.
    cruisers->Unload(0, 0);
    EXPECT_FLOAT_EQ(cruisers->Quantity(), 0);
    EXPECT_FLOAT_EQ(home->Population(), 904);   // 0.5 colonists are 4 people
    EXPECT_FLOAT_EQ(home->Industry(), 502.5f);  // the capital stock is settled into industry
    EXPECT_FLOAT_EQ(home->CapitalStock(), 0);
    EXPECT_EQ(s->Orders()->Text(), QStringLiteral("L 0 COL\nU 0\n"));
}
