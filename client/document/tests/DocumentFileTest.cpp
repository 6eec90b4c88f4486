// The game document file: every version 1-19 reads, the current version
// round-trips byte for byte, damaged files are refused and kept.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocumentTestSupport.h"
#include "StoredRaceHistory.h"
#include "client/document/DocumentFileIO.h"
#include "client/foundation/StringIds.h"
#include "client/turndata/GameDBPrivatePages.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/GameDBView.h"
#include "platform/Archive.h"

namespace {

// A file that cannot be opened reads as empty, so two missing files would compare equal. Tests
// that depend on the content check first that it is not empty.
std::vector<uint8_t> FileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Replaces the whole content of an existing file. A failed assertion here leaves this helper only,
// and the calling test goes on.
void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

class DocumentFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CFakeHost host{dir.path()};
    QString Path(const char* name) { return dir.path() + u'/' + QString::fromUtf8(name); }
};

// Fills every member the file keeps with values that differ from the defaults.
void Populate(CZELKDoc& doc) {
    // The ids used below (5 and 9 for dated entries, 4, 9 and 12 for notes) have gaps on purpose.
    // Reading numbers such entries afresh from 1, and ids without gaps would not show it.
    S_BACKGROUNDIMAGE bg;
    bg.enabled = true;
    bg.useDefault = false;
    bg.fileName = u"/pictures/nebula.png";
    bg.position[0] = 2.5f;
    bg.opacity = 75;
    doc.Data().m_BackgroundImage.Set(bg);
    doc.Summaries().m_nRacesGraphMode = 3;
    doc.Data().m_NamedRects.Set({{QStringLiteral("Rear"), {-5, 0, 10, 20}}, {QStringLiteral("Front"), {1, 2, 3, 4}}});
    doc.Summaries().m_RacesGraphRaces = {u"Krell", u"Zorgons"};
    doc.Summaries().m_strHistoryRace.Set(u"Krell");
    S_RACEHISTORY h;
    h.race.tech[0] = 3.5f;
    h.race.planets = 6;
    h.race.relation = 0;
    h.changes.votes = 1.25f;
    StoredRaceHistory(doc.Summaries()).Set({{u"Krell", {{int16_t(12), h}, {int16_t(13), h}}}});
    S_DATEDENTRY dated;
    dated.flag = 1;
    dated.number = 12;
    dated.text = u"Krell declared war";
    dated.dates[0] = 45000.5;
    dated.dates[1] = 45001.25;
    S_DATEDENTRY later = dated;
    later.number = 13;
    later.text = u"peace";
    doc.Data().m_DatedEntries.Set({{5, dated}, {9, later}});
    // The empty text for the Orcs checks that a name without content is still written and read as
    // an entry of its own.
    doc.Data().m_NamedTexts.Set({{u"Krell", QStringLiteral("neighbours")}, {u"Orcs", QString()}});
    doc.Data().m_strLastRecipients = u"Krell Orcs";
    // The scale is 1.0 by default, so 0.5 is a real lowering and shows whether the value came from
    // the file.
    doc.Data().LowerPlanetScale(0.5f);
    S_MAPITEM item;
    item.kind = 2;
    item.value = 7;
    item.label = u"rally";
    item.x1 = 10;
    item.y2 = 20;
    // Notes 4, 9 and 12 are left of twelve.
    for (int32_t id = 1; id <= 12; ++id) {
        // Ids are handed out from 1 upwards and are not reused after Remove within this loop,
        // which is what leaves the three gaps.
        ASSERT_EQ(doc.Notes().Add(1, 0, 0, 0, 0), id);
        if (id == 4 || id == 9 || id == 12)
            doc.Notes().Update(id, item);
        else
            doc.Notes().Remove(id);
    }
    S_SCHEDULE schedule;
    schedule.gmt = true;
    // Times are minutes since midnight: 18 * 60 + 30 = 1110 and 6 * 60 + 5 = 365. The later time
    // stands first, so the list is not in order of time.
    schedule.days[1] = {{18 * 60 + 30, 0, true}, {6 * 60 + 5, 12, true}};
    doc.Data().SetSchedule(schedule);
    doc.Data().m_PositionCache.Set({{{u"A", u"B"}, S_POINTVALUE{1.5f, 2.5f, 3}}});
    doc.Data().m_strLastOpenPath = u"/reports";
    S_MAILRULE rule;
    rule.Turn = 5;
    rule.Name = QStringLiteral("rule");
    rule.Local = true;
    doc.Data().m_MailRules.Set({rule});
    doc.PlanetDevelopments().SetCurrentPlanet(17);
    CPlanetDevElement element;
    element.name = u"Home";
    element.planet.number = 17;
    element.turn = 12;
    element.revision = 0;
    element.raceName = u"Zorgons";
    element.m_Changes[13].production = 2;
    doc.PlanetDevelopments().Set(17, element);
    S_AISETTINGS ai;
    ai.Exe = QStringLiteral("/usr/bin/ai");
    ai.Enable = true;
    ai.ModeAI = 1;
    doc.Data().SetOwnAISettings(ai);
    S_TRANSPORT_CONNECTION_MODE mode;
    mode.transferMode = 1;
    mode.directServer = u"127.0.0.1";
    mode.chatServers.push_back({u"chat", u"sig", 3700});
    mode.accessPoints[u"main"].server = u"http://127.0.0.1/";
    doc.Data().SetConnectionMode(mode);
    doc.Descriptions().SetRaces({{u"Zorgons", {{u"Krell", u"neighbours"}}}});
    S_RACECOLORS colors;
    colors.colors[0] = 0xFF0000;
    colors.colors[3] = 0x00FF00;
    doc.Descriptions().SetAllColors({{u"Krell", colors}});
    doc.Descriptions().SetShipTypes({{u"Krell", {{u"Drone", u"cheap"}}}});
    doc.Descriptions().TableSettings(3) = {{u"k", u"v"}};
    doc.Selection().SetKey(S_GAMEKEY(12, 0, u"Zorgons"));
    S_RACEENTRY race;
    race.info.race = u"Zorgons";
    race.info.password = u"secret";
    S_RACEENTRY hidden = race;
    hidden.info.race = u"Other";
    hidden.hidden = 1;
    doc.Races().SetAll({race, hidden});
    // No group gets an id here. Reading hands them out across the sides: 0, 1 and 2 for the three
    // groups of side 1, then 3 and 4 for the two of side 2, which leaves 5 as the next free id.
    CSimulatorSide side;
    side.side = 1;
    side.groups.resize(3);
    side.groups[0].description = QStringLiteral("first");
    side.groups[1].data.shipTypeName = u"Drone";
    side.totals.resize(1);
    CSimulatorSide side2;
    side2.side = 2;
    side2.groups.resize(2);
    doc.Data().m_SimulatorSides.Set({{1, side}, {2, side2}});
    S_BATCHSETUP setup;
    setup.mode = 2;
    setup.count = 40;
    setup.name = QStringLiteral("tune");
    setup.check = true;
    setup.keyed[1] = {120, 30, QStringLiteral("home fleet")};
    setup.keyed[2] = {300, 30, QString()};
    setup.relations = {{1, 2, 3}, {2, 1, 0}};
    doc.Data().SetBatchSetup(setup);
}

TEST_F(DocumentFileTest, CurrentVersionRoundTripsByteForByte) {
    const QString a = Path("alpha.gds"), b = Path("beta.gds");
    std::u16string game;
    {
        // The block ends the first document before its file is looked at, so the second one below
        // can take its values from nowhere but the file.
        CZELKDoc doc(host);
        Populate(doc);
        ASSERT_TRUE(doc.SaveDocument(a)) << doc.Paths().LastError().toStdString();
    }
    const auto bytes = FileBytes(a);
    // The checks that follow index the first five bytes, four of signature and one of version, so
    // the length has to be established first.
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], 0x07);
    EXPECT_EQ(bytes[1], 0x47);
    EXPECT_EQ(bytes[2], 0x44);
    EXPECT_EQ(bytes[3], 0x53);
    EXPECT_EQ(bytes[4], 19);
    // A save is written beside the target under the added ending .new and then renamed over it, so
    // none may be left after a success.
    EXPECT_FALSE(QFile::exists(a + QStringLiteral(".new")));

    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(a)) << doc.Paths().LastError().toStdString();
    EXPECT_EQ(doc.Paths().GetGameName(), u"alpha");  // the file's name stood for an empty stored name
    EXPECT_EQ(doc.Data().m_BackgroundImage.Get().fileName, u"/pictures/nebula.png");
    EXPECT_EQ(doc.Summaries().m_nRacesGraphMode, 3);
    EXPECT_EQ(StoredRaceHistory(doc.Summaries()).Get().at(u"Krell").size(), 2u);
    // Dated entries come back in their order, numbered 1, 2 whatever numbers they had.
    const auto dated = doc.Data().m_DatedEntries.Get();
    ASSERT_EQ(dated.size(), 2u);
    EXPECT_EQ(dated.begin()->first, 1);
    EXPECT_EQ(dated.at(1).text, u"Krell declared war");
    EXPECT_EQ(dated.at(1).number, 12);
    EXPECT_EQ(dated.at(1).flag, 1);
    EXPECT_DOUBLE_EQ(dated.at(1).dates[0], 45000.5);
    EXPECT_DOUBLE_EQ(dated.at(1).dates[1], 45001.25);
    EXPECT_EQ(dated.at(2).text, u"peace");
    EXPECT_EQ(doc.Data().m_NamedTexts.Get(),
              (std::map<std::u16string, QString>{{u"Krell", QStringLiteral("neighbours")}, {u"Orcs", QString()}}));
    EXPECT_EQ(doc.Data().m_NamedRects.Get(),
              (std::map<QString, S_NAMEDRECT>{{QStringLiteral("Front"), {1, 2, 3, 4}},
                                              {QStringLiteral("Rear"), {-5, 0, 10, 20}}}));
    EXPECT_FLOAT_EQ(doc.Data().GetPlanetScale(), 0.5f);
    EXPECT_EQ(doc.Data().GetSchedule().days[1].size(), 2u);
    EXPECT_EQ(doc.PlanetDevelopments().CurrentPlanet(), 17);
    CPlanetDevElement element;
    ASSERT_TRUE(doc.PlanetDevelopments().Get(17, element));
    EXPECT_EQ(element.m_Changes.at(13).production, 2);
    EXPECT_EQ(doc.Data().GetOwnAISettings().Exe, QStringLiteral("/usr/bin/ai"));
    EXPECT_EQ(doc.Data().GetConnectionMode().directServer, u"127.0.0.1");
    EXPECT_EQ(doc.Data().GetConnectionMode().chatServers.size(), 1u);
    EXPECT_EQ(doc.Selection().Key(), S_GAMEKEY(12, 0, u"Zorgons"));
    ASSERT_EQ(doc.Races().All().size(), 2u);
    EXPECT_EQ(doc.Races().All()[1].hidden, 1);
    EXPECT_EQ(doc.Races().All()[0].info.password, u"secret");
    // Map items are numbered 1, 2, 3 in file order whatever numbers they had.
    auto items = doc.Notes().Copy();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items.begin()->first, 1);
    EXPECT_EQ(items.rbegin()->first, 3);
    // Simulator groups are renumbered in side and group order; the counter keeps the next id.
    auto sides = doc.Data().m_SimulatorSides.Get();
    EXPECT_EQ(sides.at(1).groups[2].result.id, 2);
    EXPECT_EQ(sides.at(2).groups[0].result.id, 3);
    EXPECT_EQ(sides.at(2).groups[1].result.id, 4);
    EXPECT_EQ(doc.Data().NextSimulatorGroupId(), 5);
    EXPECT_EQ(sides.at(1).groups[1].data.shipTypeName, u"Drone");
    // The simulator's set-up: run settings, side windows and relations.
    const S_BATCHSETUP setup = doc.Data().GetBatchSetup();
    EXPECT_EQ(setup.mode, 2);
    EXPECT_EQ(setup.count, 40);
    EXPECT_EQ(setup.name, QStringLiteral("tune"));
    EXPECT_TRUE(setup.check);
    EXPECT_EQ(setup.keyed.at(1).text, QStringLiteral("home fleet"));
    EXPECT_EQ(setup.keyed.at(2).first, 300);
    EXPECT_EQ(setup.relations, (std::vector<S_SIMULATOR_RELATION>{{1, 2, 3}, {2, 1, 0}}));

    // What was read saves to the same bytes, read and saved again.
    ASSERT_TRUE(doc.SaveDocument(b));
    CZELKDoc reread(host);
    ASSERT_TRUE(reread.OnOpenDocument(b));
    ASSERT_TRUE(reread.SaveDocument(Path("gamma.gds")));
    EXPECT_EQ(FileBytes(Path("gamma.gds")), FileBytes(b));
}

// A file saved by an earlier build (tests/data/Orion.gds) opens with every
// schedule entry intact and saves back to the very same bytes.
TEST_F(DocumentFileTest, FileOfAnEarlierBuildSavesBackToTheSameBytes) {
    const auto stored = FileBytes(QStringLiteral(ZELK_TEST_DATA "/Orion.gds"));
    ASSERT_FALSE(stored.empty());
    // The test saves over the file it opens, so it works on a copy in the temporary folder and
    // leaves the test data as it is.
    WriteBytes(Path("Orion.gds"), stored);
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Path("Orion.gds"))) << doc.Paths().LastError().toStdString();
    EXPECT_EQ(doc.Paths().GetGameName(), u"Orion");

    const S_SCHEDULE schedule = doc.Data().GetSchedule();
    EXPECT_TRUE(schedule.gmt);
    ASSERT_TRUE(schedule.date.IsValid());
    EXPECT_EQ(schedule.date.ToLocal(), QDateTime(QDate(2024, 3, 5), QTime(21, 30)));
    struct Entry {
        int day;
        size_t index;
        S_SCHEDULETIME time;
    };
    // Odd entries must survive unchanged: one that is not valid, one of 25 * 60 + 30 = 1530
    // minutes, which is more than a day, and one with a negative bound. Reading must neither drop,
    // sort nor correct them.
    const Entry entries[] = {{0, 0, {12 * 60, 0, true}},        {1, 0, {18 * 60 + 30, 0, true}},
                             {1, 1, {6 * 60 + 5, 12, true}},    {3, 0, {0, 0, false}},
                             {3, 1, {25 * 60 + 30, -20, true}}, {6, 0, {23 * 60 + 59, 3, true}}};
    // The sizes add up to 1 + 2 + 2 + 1 = 6, the number of entries above, so each stored entry is
    // compared and an extra one would show.
    const size_t sizes[7] = {1, 2, 0, 2, 0, 0, 1};
    for (int day = 0; day < 7; ++day) EXPECT_EQ(schedule.days[day].size(), sizes[day]) << day;
    for (const Entry& e : entries) {
        // Ends the test if an entry is missing, before the index is used on the list.
        ASSERT_LT(e.index, schedule.days[e.day].size());
        const S_SCHEDULETIME& t = schedule.days[e.day][e.index];
        EXPECT_EQ(t.minutes, e.time.minutes) << e.day << "/" << e.index;
        EXPECT_EQ(t.bound, e.time.bound) << e.day << "/" << e.index;
        EXPECT_EQ(t.valid, e.time.valid) << e.day << "/" << e.index;
    }

    // Saved again it is the same file in the present version: the version
    // byte and the later versions' blocks (no named rectangles, no dated entries, no named texts).
    ASSERT_TRUE(doc.SaveDocument(Path("Orion.gds"))) << doc.Paths().LastError().toStdString();
    ASSERT_EQ(stored[4], 17);
    std::vector<uint8_t> expected = stored;
    expected[4] = 19;
    // Twelve zero bytes are three empty 32-bit counts. They go in at offset 5, right after the
    // four signature bytes and the version byte, because the blocks of later versions stand in
    // front of those of version 17.
    expected.insert(expected.begin() + 5, 12, uint8_t(0));
    EXPECT_EQ(FileBytes(Path("Orion.gds")), expected);
}

// Writes a file of version n: signature, n, the groups of versions n..2, then the tail,
// with the set-up record and view states besides the map's as given.
std::vector<uint8_t> VersionedFile(uint8_t n, int32_t marker = kViewStateMarker, S_BATCHSETUP setup = S_BATCHSETUP(),
                                   std::map<std::u16string, S_VIEWSTATE> states = {}) {
    // The newest group comes first in the file, so version n begins with group n and goes on down
    // to group 2, while version 1 has the tail alone. A new version adds its block in front and
    // leaves the older ones in place.
    CMemStream mem;
    CArchive ar(mem, CArchive::store);
    // The header takes five bytes, signature 0 to 3 and version 4. The damage cases further down
    // count their offsets from this layout.
    ar << kGameDocumentSignature << n;
    if (n >= 19) {
        ar << int32_t(1);
        QString name = QStringLiteral("Front");
        S_NAMEDRECT rect{-1, 2, 30, 40};
        SerializeNamedRect(ar, name, rect);
    }
    if (n >= 18) {
        // Key 7 is an arbitrary number that reading is expected to replace by 1.
        std::map<int32_t, S_DATEDENTRY> dated{{7, S_DATEDENTRY{0, 3, u"met the Krell", {45000.0, 45002.0}}}};
        SerializeDatedEntries(ar, dated);
        std::map<std::u16string, QString> texts{{u"Krell", QStringLiteral("traders")}};
        SerializeNamedTexts(ar, texts);
    }
    if (n >= 17) {
        S_BACKGROUNDIMAGE bg;
        bg.fileName = u"bg.png";
        bg.Serialize(ar);
    }
    if (n >= 16) {
        ar << int32_t(4);
        ar.WriteStringList({u"Krell"});
    }
    if (n >= 15) ar.WriteString(u"Krell");
    if (n >= 14) ar << int32_t(0);
    if (n >= 13) ar.WriteString(u"Orcs");
    if (n >= 12) ar << 0.25f;
    if (n >= 11) {
        ar << int32_t(1) << int32_t(1);
        S_MAPITEM item;
        item.label = u"x";
        item.Serialize(ar);
    }
    if (n >= 10) {
        S_SCHEDULE s;
        s.days[0].push_back({60, 0, true});
        s.Serialize(ar);
    }
    if (n >= 9) ar << int32_t(0);
    if (n >= 8) ar.WriteString(u"/open");
    if (n >= 7) ar << int32_t(0);
    // The first number is the current planet, which the version test expects as 5, and the zero
    // after it is an empty list of developments.
    if (n >= 6) ar << int32_t(5) << int32_t(0);
    if (n >= 5) {
        S_AISETTINGS ai;
        ai.Exe = QStringLiteral("ai");
        ai.Serialize(ar);
    }
    if (n >= 4) SerializeBatchSetup(ar, setup);
    if (n >= 3) {
        S_TRANSPORT_CONNECTION_MODE mode;
        mode.directServer = u"host";
        mode.Serialize(ar);
    }
    if (n >= 2) ar << int32_t(0);
    // rows 22-31
    ar << uint16_t(3) << uint8_t(0x11) << uint8_t(0x22) << uint8_t(0x03);
    // Three empty lists, the race colours first. In a version 1 file that first count sits at
    // offset 10, where the negative count case damages it.
    ar << int32_t(0) << int32_t(0) << int32_t(0);
    ar.WriteString(u"Zorgons");
    // A name stored in the file takes precedence over the file's own name: old.gds opens as
    // "oldgame".
    ar.WriteString(u"oldgame");
    // Turn 7 and revision 1, which together with the race written above form the selected key.
    ar << uint16_t(7) << uint16_t(1);
    ar << int32_t(1);
    ar << uint8_t(1);  // a version-1 race entry: the two texts only
    ar.WriteString(u"Zorgons");
    ar.WriteString(u"pw");
    ar << int32_t(0);                    // simulator sides
    ar << int32_t(1) << int32_t(40123);  // one open view
    ar << marker;
    // With another marker nothing follows it, so such a file ends with the four marker bytes. The
    // test without the marker cuts off exactly these.
    if (marker == kViewStateMarker) {
        S_VIEWSTATE vs;
        vs.kind = 1;
        vs.zoom = 3.0f;
        // The map's state is added to whatever the caller passed and would replace a state given
        // under the same name.
        states[u"map"] = vs;
        ar << int32_t(states.size());
        for (auto& [name, state] : states) {
            ar.WriteString(name);
            state.Serialize(ar);
        }
    }
    return mem.Bytes();
}

// Plays the windows in both directions. While saving it offers one valid state, one of an invalid
// kind, and view ids unsorted with a duplicate; while opening it records what the document hands
// back, so a test can compare the two.
class CRecordingUi : public IDocumentUi {
public:
    void TurnDataChanged() override {}
    void StoreViewStates(std::map<std::u16string, S_VIEWSTATE>& states) override {
        S_VIEWSTATE map;
        map.kind = 1;
        map.zoom = 2.0f;
        states[u"map"] = map;
        S_VIEWSTATE stray;  // a view that never set a valid kind
        stray.kind = 0;
        states[u"stray"] = stray;
    }
    void RestoreViewStates(const std::map<std::u16string, S_VIEWSTATE>& states) override { restored = states; }
    std::vector<int32_t> OpenViewIds() override { return {40124, 40123, 40124}; }
    void OpenView(int32_t id) override { opened.push_back(id); }
    void RestoreContext() override {}
    std::map<std::u16string, S_VIEWSTATE> restored;
    std::vector<int32_t> opened;
};

TEST_F(DocumentFileTest, EveryVersionFromTheFirstReads) {
    for (uint8_t n = 1; n <= kGameDocumentVersion; ++n) {
        // The version is a byte and would be printed as a character, hence the cast.
        SCOPED_TRACE(int(n));
        const QString path = Path("old.gds");
        WriteBytes(path, VersionedFile(n));
        // Declared before the document so that it is destroyed after it, since the document keeps
        // a pointer to it.
        CRecordingUi ui;
        CZELKDoc doc(host);
        doc.Windows().Set(&ui, nullptr);
        ASSERT_TRUE(doc.OnOpenDocument(path)) << doc.Paths().LastError().toStdString();
        // The name, the key and the races stand behind the versioned groups in the file. They come
        // out right just when each group before them was read at its exact length, which also
        // covers the groups that are written empty and not checked by themselves.
        EXPECT_EQ(doc.Paths().GetGameName(), u"oldgame");
        EXPECT_EQ(doc.Selection().Key(), S_GAMEKEY(7, 1, u"Zorgons"));
        ASSERT_EQ(doc.Races().All().size(), 1u);
        EXPECT_EQ(doc.Races().All()[0].info.password, u"pw");
        EXPECT_EQ(doc.Races().All()[0].first, 1);
        // The three option bytes 0x11, 0x22 and 0x03 are stored lowest first and give 0x032211.
        // The mask leaves higher bits of the options out of the comparison.
        EXPECT_EQ(doc.GameData().Registry()->GetOptions() & 0xFFFFFF, 0x032211u);
        // Each group is there from its version on and at its default before.
        const auto dated = doc.Data().m_DatedEntries.Get();
        EXPECT_EQ(dated.size(), n >= 18 ? 1u : 0u);
        if (n >= 18) {
            EXPECT_EQ(dated.begin()->first, 1);
            EXPECT_EQ(dated.begin()->second.text, u"met the Krell");
            EXPECT_DOUBLE_EQ(dated.begin()->second.dates[1], 45002.0);
        }
        EXPECT_EQ(doc.Data().m_NamedTexts.Get().size(), n >= 18 ? 1u : 0u);
        const auto rects = doc.Data().m_NamedRects.Get();
        EXPECT_EQ(rects.size(), n >= 19 ? 1u : 0u);
        if (n >= 19) {
            EXPECT_EQ(rects.at(QStringLiteral("Front")), (S_NAMEDRECT{-1, 2, 30, 40}));
        }
        // From here on each line names the version that brought the value in and the default an
        // older file leaves, for instance a planet scale of 1.0 below version 12 and a current
        // planet of -1 below version 6.
        EXPECT_EQ(doc.Data().m_BackgroundImage.Get().fileName, n >= 17 ? u"bg.png" : u"");
        EXPECT_EQ(doc.Summaries().m_nRacesGraphMode, n >= 16 ? 4 : 0);
        EXPECT_EQ(doc.Summaries().m_strHistoryRace.Get(), n >= 15 ? u"Krell" : u"");
        EXPECT_EQ(doc.Data().m_strLastRecipients, n >= 13 ? u"Orcs" : u"");
        EXPECT_FLOAT_EQ(doc.Data().GetPlanetScale(), n >= 12 ? 0.25f : 1.0f);
        EXPECT_EQ(doc.Notes().Copy().size(), n >= 11 ? 1u : 0u);
        EXPECT_EQ(doc.Data().GetSchedule().days[0].size(), n >= 10 ? 1u : 0u);
        EXPECT_EQ(doc.Data().m_strLastOpenPath, n >= 8 ? u"/open" : u"");
        EXPECT_EQ(doc.PlanetDevelopments().CurrentPlanet(), n >= 6 ? 5 : -1);
        EXPECT_EQ(doc.Data().GetOwnAISettings().Exe, n >= 5 ? QStringLiteral("ai") : QString());
        EXPECT_EQ(doc.Data().GetConnectionMode().directServer, n >= 3 ? u"host" : u"");
        EXPECT_EQ(ui.opened, std::vector<int32_t>{40123});
        ASSERT_EQ(ui.restored.count(u"map"), 1u);
        EXPECT_FLOAT_EQ(ui.restored.at(u"map").zoom, 3.0f);
    }
}

// Earlier builds kept the simulator's set-up among the view states under the
// simulator window's name: it becomes the set-up record and leaves the view
// states, so that it is saved once, in the record. A record of the other kind
// of set-up reads in its own form.
TEST_F(DocumentFileTest, TheSimulatorsSetUpIsTheSetUpRecordAndAnEarlierBuildsStateMovesThere) {
    // The fields move under other names: first becomes mode, second becomes count, text becomes
    // name, flag becomes check and small becomes relations. So 2 and 25 here are expected as mode
    // 2 and count 25.
    S_VIEWSTATE simulator;
    simulator.kind = 2;
    simulator.first = 2;
    simulator.second = 25;
    simulator.text = u"tune";
    simulator.flag = true;
    simulator.keyed[0] = {100, 20, u"home"};
    simulator.keyed[1] = {400, 20, u""};
    simulator.small = {{0, 1, 3}};
    // The set-up record in this file is left at its defaults, so the values expected below can
    // come from the view state alone.
    WriteBytes(Path("early.gds"), VersionedFile(19, kViewStateMarker, S_BATCHSETUP(),
                                                {{u"CSimulatorRelations/CSimulatorFrame", simulator}}));
    S_BATCHSETUP expected;
    expected.mode = 2;
    expected.count = 25;
    expected.name = QStringLiteral("tune");
    expected.check = true;
    expected.keyed = {{0, {100, 20, QStringLiteral("home")}}, {1, {400, 20, QString()}}};
    expected.relations = {{0, 1, 3}};
    {
        CRecordingUi ui;
        CZELKDoc doc(host);
        doc.Windows().Set(&ui, nullptr);
        ASSERT_TRUE(doc.OnOpenDocument(Path("early.gds"))) << doc.Paths().LastError().toStdString();
        EXPECT_EQ(doc.Data().GetBatchSetup(), expected);
        EXPECT_EQ(ui.restored.count(u"CSimulatorRelations/CSimulatorFrame"), 0u);
        // The other view states stay: just the simulator's entry is taken out before the windows
        // are restored.
        EXPECT_EQ(ui.restored.count(u"map"), 1u);
        ASSERT_TRUE(doc.SaveDocument(Path("again.gds")));
    }
    CRecordingUi ui;
    CZELKDoc doc(host);
    doc.Windows().Set(&ui, nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(Path("again.gds")));
    // The second file is written without the simulator's view state, so this time the values come
    // from the set-up record itself.
    EXPECT_EQ(doc.Data().GetBatchSetup(), expected);

    // A set-up of kind 1 (a batch run's parameters) reads in its form and is written back.
    S_BATCHSETUP kindOne;
    // The values sit at low and at high positions of the arrays, so a loop that stops early or a
    // shifted field would lose or misplace one of them.
    kindOne.kind = 1;
    kindOne.f[0] = 2.5f;
    kindOne.f[6] = 7.0f;
    kindOne.b1 = true;
    kindOne.text1 = QStringLiteral("set");
    kindOne.entries[QStringLiteral("first")].texts[9] = QStringLiteral("j");
    kindOne.parameters[9] = {1, 2, 3, true};
    WriteBytes(Path("kind1.gds"), VersionedFile(19, kViewStateMarker, kindOne));
    CZELKDoc one(host);
    ASSERT_TRUE(one.OnOpenDocument(Path("kind1.gds"))) << one.Paths().LastError().toStdString();
    EXPECT_EQ(one.Data().GetBatchSetup(), kindOne);
    ASSERT_TRUE(one.SaveDocument(Path("kind1again.gds")));
    CZELKDoc oneAgain(host);
    // Comparing again after a save shows that the record is written in the form of its own kind,
    // and not in that of the simulator.
    ASSERT_TRUE(oneAgain.OnOpenDocument(Path("kind1again.gds")));
    EXPECT_EQ(oneAgain.Data().GetBatchSetup(), kindOne);
}

TEST_F(DocumentFileTest, WithoutTheMarkerNoViewStateIsRestored) {
    WriteBytes(Path("nomark.gds"), VersionedFile(17, 99));
    CRecordingUi ui;
    CZELKDoc doc(host);
    doc.Windows().Set(&ui, nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(Path("nomark.gds")));
    EXPECT_TRUE(ui.restored.empty());
    // A file that ends right after the view ids reads as well.
    auto bytes = VersionedFile(17, 99);
    // Drops the marker itself, the last four bytes, since nothing follows a marker of 99.
    bytes.resize(bytes.size() - 4);
    WriteBytes(Path("short.gds"), bytes);
    CZELKDoc doc2(host);
    EXPECT_TRUE(doc2.OnOpenDocument(Path("short.gds")));
}

TEST_F(DocumentFileTest, ViewStatesAndViewIdsAreSavedSortedAndOnlyValidKinds) {
    CRecordingUi ui;
    {
        // This document has the recording windows but opens no file, so the saved view ids and
        // states come from the windows alone.
        CZELKDoc doc(host);
        doc.Windows().Set(&ui, nullptr);
        ASSERT_TRUE(doc.SaveDocument(Path("views.gds")));
    }
    CRecordingUi ui2;
    CZELKDoc doc(host);
    doc.Windows().Set(&ui2, nullptr);
    ASSERT_TRUE(doc.OnOpenDocument(Path("views.gds")));
    EXPECT_EQ(ui2.opened, (std::vector<int32_t>{40124, 40123}));  // opened largest first
    // The state of kind 0 was offered as well but is not saved, so just the map's comes back.
    ASSERT_EQ(ui2.restored.size(), 1u);
    EXPECT_FLOAT_EQ(ui2.restored.at(u"map").zoom, 2.0f);
}

TEST_F(DocumentFileTest, DamagedFilesAreRefusedAndKept) {
    // In a version 17 file the background image comes directly after the header, so offset 5 is
    // its form version. The case that sets this byte to 2 depends on it.
    const auto good = VersionedFile(17);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto withByte = [&](size_t at, uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    auto badCount = [&] {
        auto b = VersionedFile(1);
        // The race-colour count (first i32 after the options block) made negative.
        const size_t at = 4 + 1 + 2 + 3;
        b[at] = 0xFF;
        b[at + 1] = 0xFF;
        b[at + 2] = 0xFF;
        b[at + 3] = 0xFF;
        return b;
    };
    auto longOptions = [&] {
        auto b = VersionedFile(1);
        // Offset 5 is the low byte of the option length, which follows the header directly in
        // version 1, so the length 3 becomes 4.
        b[5] = 4;  // n above 3
        return b;
    };
    auto datedVersion = [&] {
        auto b = VersionedFile(18);
        // Version 18 begins with the dated entries: 4 + 1 bytes of header and 4 of count put the
        // first entry at offset 9.
        b[4 + 1 + 4] = 2;  // the first dated entry's form version, after the entries' count
        return b;
    };
    auto rectVersion = [&] {
        auto b = VersionedFile(19);
        // The rectangle's form version, after the count and the name (the Unicode mark, its length, five characters).
        const size_t at = 4 + 1 + 4 + 3 + 1 + 5 * 2;
        // Offset 23 is worked out by hand from the name "Front". This check makes sure that the
        // byte changed is still the form version, so that the file is not refused for some other
        // damage.
        EXPECT_EQ(b[at], 1);
        b[at] = 2;
        return b;
    };
    const Case cases[] = {
        {"a later version", withByte(4, uint8_t(kGameDocumentVersion + 1))},
        {"version 0", withByte(4, 0)},
        {"signature", withByte(0, 0x08)},
        {"ends early", cut(good.size() / 2)},
        {"only the signature", cut(4)},
        {"empty", {}},
        {"negative count", badCount()},
        {"options block too long", longOptions()},
        {"background form version", withByte(5, 2)},
        {"dated entry form version", datedVersion()},
        {"named rectangle form version", rectVersion()},
    };
    // Each case gets a new document, and a refusal must also give a reason and leave the bytes on
    // disk untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("bad.gds");
        WriteBytes(path, c.bytes);
        CZELKDoc doc(host);
        EXPECT_FALSE(doc.OnOpenDocument(path));
        EXPECT_FALSE(doc.Paths().LastError().isEmpty());
        EXPECT_EQ(FileBytes(path), c.bytes);  // the damaged file is left as it was
    }
}

TEST_F(DocumentFileTest, PlanetDevelopmentsReadOverExistingEntries) {
    {
        CZELKDoc doc(host);
        CPlanetDevElement e;
        e.m_Changes[20].production = 1;
        doc.PlanetDevelopments().Set(3, e);
        ASSERT_TRUE(doc.SaveDocument(Path("dev.gds")));
    }
    // This document already has planets 3 and 8 before it opens the file, which holds planet 3
    // alone. Opening replaces the whole entry of planet 3, its changes included, and does not
    // clear the others.
    CZELKDoc doc(host);
    CPlanetDevElement old;
    old.m_Changes[1].production = 4;
    doc.PlanetDevelopments().Set(3, old);
    doc.PlanetDevelopments().Set(8, old);
    ASSERT_TRUE(doc.OnOpenDocument(Path("dev.gds")));
    auto all = doc.PlanetDevelopments().All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(3).m_Changes.count(20), 1u);  // overwritten by the file's entry
    EXPECT_EQ(all.at(3).m_Changes.count(1), 0u);
    EXPECT_EQ(all.at(8).m_Changes.count(1), 1u);  // an entry the file lacks stays
}

TEST_F(DocumentFileTest, OpeningNeedsAUsableNameWithAnExtension) {
    // The content is that of a good file, so the refusal comes from the name alone.
    WriteBytes(Path("noext"), VersionedFile(17));
    CZELKDoc doc(host);
    EXPECT_FALSE(doc.OnOpenDocument(Path("noext")));
    EXPECT_FALSE(doc.OnOpenDocument(Path(".gds")));
}

TEST_F(DocumentFileTest, OpeningCreatesTheGameFolders) {
    WriteBytes(Path("x.gds"), VersionedFile(17));
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Path("x.gds")));
    EXPECT_TRUE(QDir(Path("x")).exists());
    EXPECT_TRUE(QDir(Path("x.mail")).exists());
    EXPECT_TRUE(QDir(Path("x.misc")).exists());
    // The folder carries a closing slash, so a file name can be appended to it directly.
    EXPECT_EQ(doc.Paths().GameFolder(), Path("x/"));
}

TEST_F(DocumentFileTest, AFailedSaveKeepsTheOldFile) {
    WriteBytes(Path("keep.gds"), VersionedFile(17));
    const auto before = FileBytes(Path("keep.gds"));
    CZELKDoc doc(host);
    ASSERT_TRUE(doc.OnOpenDocument(Path("keep.gds")));
    // A folder where the temporary file would go makes the save fail.
    QDir().mkdir(Path("keep.gds.new"));
    QFile::setPermissions(Path("keep.gds.new"), QFileDevice::ReadOwner);
    // The temporary file is the first thing a save needs. When it cannot be made, the save gives
    // up before the old file is touched, so its bytes stay the same.
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(FileBytes(Path("keep.gds")), before);
}

// A new game's file is written by the document's saver, not on the UI thread:
// whole once the saves are finished, and whole when the game goes at once.
TEST_F(DocumentFileTest, ANewGamesFileIsWrittenWholeByTheSaverEvenWhenTheGameGoesAtOnce) {
    for (const bool goesAtOnce : {false, true}) {
        SCOPED_TRACE(goesAtOnce ? "goes at once" : "saves finished");
        const char* name = goesAtOnce ? "quick" : "steady";
        {
            CZELKDoc doc(host);
            ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{1, U16(name), u"Zorgons", u"pw", u""}));
            // The new game already counts as unmodified here, although its file may not be written
            // yet. A failed write sets the mark again, as the next test shows.
            EXPECT_FALSE(doc.IsModified());
            if (!goesAtOnce) {
                // Waits for the saver. Before this call the file may or may not be there, so its
                // existence can be checked just afterwards.
                doc.FinishSaves();
                EXPECT_TRUE(QFile::exists(Path(name) + QStringLiteral(".gds")));
            }
        }
        EXPECT_FALSE(QFile::exists(Path(name) + QStringLiteral(".gds.new")));
        CZELKDoc reread(host);
        ASSERT_TRUE(reread.OnOpenDocument(Path(name) + QStringLiteral(".gds")))
            << reread.Paths().LastError().toStdString();
        ASSERT_EQ(reread.Races().All().size(), 1u);
        EXPECT_EQ(reread.Races().All()[0].info.race, u"Zorgons");
        EXPECT_EQ(reread.Data().GetServerKind(), 1);
    }
}

// A save the saver could not write leaves the game modified (so that closing
// saves it again), the reason with the document and a line in the log.
TEST_F(DocumentFileTest, ASaveTheSaverCouldNotWriteLeavesTheGameModifiedAndTellsWhy) {
    // A folder with a file in it where the game's file goes: its temporary file is
    // written, but it cannot be renamed over the folder.
    ASSERT_TRUE(QDir().mkpath(Path("blocked.gds")));
    WriteBytes(Path("blocked.gds/inside"), {1, 2, 3});
    CZELKDoc doc(host);
    // Creating the game succeeds, because the temporary file can be made and the rename fails
    // later in the saver. The name "Blocked" becomes blocked.gds in lower case, which is why it
    // meets the folder made above.
    ASSERT_TRUE(doc.OnNewDocument(S_NEWGAME{1, u"Blocked", u"Zorgons", u"pw", u""}));
    doc.FinishSaves();
    // The outcome of the save is known once FinishSaves returns, so the mark, the reason and the
    // log are looked at after it.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.Paths().LastError().contains(Path("blocked.gds"))) << doc.Paths().LastError().toStdString();
    const QStringList log = host.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("! The game blocked was not saved: "));
    })) << log.join(u'|').toStdString();
    // The new game's file cannot be made at all: the game is not created.
    ASSERT_TRUE(QDir().mkpath(Path("nofile.gds.new/inside")));
    // Here the temporary file's own name is taken by a folder. That shows while the game is being
    // created, so OnNewDocument itself returns false and no later save has to report it.
    CZELKDoc refused(host);
    EXPECT_FALSE(refused.OnNewDocument(S_NEWGAME{1, u"NoFile", u"Zorgons", u"pw", u""}));
    EXPECT_FALSE(refused.Paths().LastError().isEmpty());
}

// Making a game whose folders exist: a folder that is empty, or holds only
// what a creation of the game killed early leaves (a turn database whose
// writing never ended and the import's mark beside it), is taken without a
// question; a folder holding anything else (a real game's turn, a user's file)
// is asked about, with No the default, and No makes no game.
TEST_F(DocumentFileTest, AnExistingGameFolderIsAskedAboutUnlessItHoldsNothingToLose) {
    const std::u16string race = u"Zorgons";
    const QString turnFile = FormatGameDBFileName(S_GAMEKEY(12, 0, race));
    // A turn database as a program killed in its import's write leaves it.
    const auto leaveUnwrittenTurn = [&](const QString& folder) {
        QTemporaryDir writing;
        {
            CGameDBRegistry registry(writing.path());
            ASSERT_EQ(registry.Create(race, 12, 0), 0);
            AUTO::CSmartPtr<CGameDB> db = registry.Find(S_GAMEKEY(12, 0, race));
            ASSERT_TRUE(db);
            bool copied = false;
            CGameDBPrivatePages::SetPublishCutForTesting(0, [&] {
                // The hook may be called more than once, and the flag keeps the first copy that
                // succeeded, so a later and more complete state cannot replace it.
                if (!copied) copied = QFile::copy(writing.path() + u'/' + turnFile, folder + turnFile);
            });
            {
                CObjectLock lock(db.Get());
                CGameDBView view(*db, CGameDBView::AllAccess);
                // Makes room for 400 pages ahead of the 300 that are added, so the loop stays
                // within what was prepared.
                view.PrepareToGrow(uint64_t(400) * kGameDBPageSize);
                for (int i = 0; i < 300; ++i) view.NewPage(RK_GROUP, kKeyReport);
            }
            // The hook is cleared after the block above has ended, so it is still in place while
            // the view and the lock go away. It is not tied to this database, and a hook left
            // behind would refer to locals that are gone.
            CGameDBPrivatePages::SetPublishCutForTesting(0, {});
            ASSERT_TRUE(copied);
        }
        WriteBytes(folder + turnFile + QStringLiteral(".importing"), {});
        // The fixture is what the folder's scan refuses.
        CGameDBRegistry scan(folder);
        std::vector<S_GAMEKEY> keys;
        scan.GetKeys(keys);
        // An empty list means that the scan refused the copied file. If it were accepted, the case
        // would be the same as that of a real turn and would test nothing new.
        ASSERT_TRUE(keys.empty());
    };
    const auto makeWholeTurn = [&](const QString& folder) {
        // The registry closes at the end of this function, so the turn lies in the folder as a
        // complete file when the document looks at it.
        CGameDBRegistry registry(folder);
        ASSERT_EQ(registry.Create(race, 12, 0), 0);
    };
    const QByteArray emptyList("<?xml version=\"1.0\"?>\n<root />\n");
    enum class EState {
        Missing,
        Empty,
        LeftByAKilledCreation,  // a turn database whose write never ended, its import's mark beside it
        ImportNeverEnded,       // a whole turn database, its import's mark beside it
        EmptyLists,             // the treaties and templates of a new game
        HoldsARealTurn,
        HoldsAUserFile,
        HoldsATreaty,
    };
    // Gives the state of each of the three folders before the game is made, and whether the user
    // must be asked. One folder with something to lose is enough for the question.
    struct S_CASE {
        const char* name;
        EState game, mail, misc;
        bool asked;
    };
    const S_CASE cases[] = {
        {"all missing", EState::Missing, EState::Missing, EState::Missing, false},
        {"all empty", EState::Empty, EState::Empty, EState::Empty, false},
        {"left by a killed creation", EState::LeftByAKilledCreation, EState::Empty, EState::Empty, false},
        {"left by a killed creation, mail missing", EState::LeftByAKilledCreation, EState::Missing, EState::Missing,
         false},
        {"a turn whose import never ended, the new game's lists", EState::ImportNeverEnded, EState::Empty,
         EState::EmptyLists, false},
        {"a real game's turn", EState::HoldsARealTurn, EState::Empty, EState::Empty, true},
        {"a treaty", EState::Empty, EState::Empty, EState::HoldsATreaty, true},
        {"a file of the user's among the notes", EState::Empty, EState::Empty, EState::HoldsAUserFile, true},
    };
    int n = 0;
    for (const S_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own game name, game1, game2 and so on, so nothing left by one case is
        // found by the next.
        const QString name = QStringLiteral("game%1").arg(++n);
        const QString base = Path(name.toUtf8().constData());
        // The order game, mail, misc is the same as in states and before, because the three arrays
        // are walked with one index.
        const QString folders[] = {base + u'/', base + QStringLiteral(".mail/"), base + QStringLiteral(".misc/")};
        const EState states[] = {c.game, c.mail, c.misc};
        QStringList before[3];
        for (int i = 0; i < 3; ++i) {
            if (states[i] == EState::Missing) continue;
            ASSERT_TRUE(QDir().mkpath(folders[i]));
            if (states[i] == EState::LeftByAKilledCreation) leaveUnwrittenTurn(folders[i]);
            // A turn whose import did not end is a complete database with the mark added by the
            // next step. The mark alone separates it from a real turn, which is asked about.
            if (states[i] == EState::HoldsARealTurn || states[i] == EState::ImportNeverEnded) makeWholeTurn(folders[i]);
            if (states[i] == EState::ImportNeverEnded)
                WriteBytes(folders[i] + turnFile + QStringLiteral(".importing"), {});
            // Both states get an empty list of templates and differ in treaties.xml, so it is the
            // one treaty that brings the question, not the presence of the files.
            if (states[i] == EState::EmptyLists || states[i] == EState::HoldsATreaty)
                WriteBytes(folders[i] + QStringLiteral("templates.xml"),
                           std::vector<uint8_t>(emptyList.begin(), emptyList.end()));
            if (states[i] == EState::EmptyLists)
                WriteBytes(folders[i] + QStringLiteral("treaties.xml"),
                           std::vector<uint8_t>(emptyList.begin(), emptyList.end()));
            if (states[i] == EState::HoldsATreaty) {
                const QByteArray treaty("<?xml version=\"1.0\"?>\n<root>\n  <treaty race=\"Krell\" />\n</root>\n");
                WriteBytes(folders[i] + QStringLiteral("treaties.xml"),
                           std::vector<uint8_t>(treaty.begin(), treaty.end()));
            }
            if (states[i] == EState::HoldsAUserFile) WriteBytes(folders[i] + QStringLiteral("plans.txt"), {'a', 'b'});
            // Remembers the files put there, so that the end of the loop can check that none was
            // removed, whichever answer was given.
            before[i] = QDir(folders[i]).entryList(QDir::Files);
        }
        // No comes first because it must leave the folders as they were, ready for the run with
        // Yes. A case without a question runs once with the answer set to No, which shows that the
        // answer plays no part in it.
        for (const EAnswer answer : {EAnswer::No, EAnswer::Yes}) {
            if (answer == EAnswer::Yes && !c.asked) continue;
            // The host is shared by all the cases, so questions of an earlier run have to be
            // cleared before the count is compared.
            host.m_Questions.clear();
            host.m_Answer = answer;
            CZELKDoc doc(host);
            const bool made = doc.OnNewDocument(S_NEWGAME{1, name.toStdU16String(), race, u"pw", u""});
            doc.FinishSaves();
            // The game is made when there was nothing to ask or when the answer was Yes. Its file
            // must exist in exactly these cases, which can be checked because the saves were
            // finished above.
            EXPECT_EQ(made, !c.asked || answer == EAnswer::Yes);
            EXPECT_EQ(QFile::exists(base + QStringLiteral(".gds")), made);
            EXPECT_EQ(host.m_Questions, c.asked ? std::vector<int>{STRID::CreateFolderQuestion} : std::vector<int>{});
            // What the folders held is kept: a refused turn is filled again by its import.
            for (int i = 0; i < 3; ++i) {
                // A game that was made has all three folders, including those that were missing
                // before. After a refusal they need not exist.
                EXPECT_TRUE(QDir(folders[i]).exists() || !made) << folders[i].toStdString();
                for (const QString& file : before[i])
                    EXPECT_TRUE(QFile::exists(folders[i] + file)) << file.toStdString();
            }
        }
    }
}

}  // namespace
