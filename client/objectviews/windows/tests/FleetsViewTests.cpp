// The fleets table on a turn with two fleets of the player (Armada: five
// cruisers and three freighters in space; HomeGuard: two scouts in orbit at
// Zorgonia): one row per fleet, which commands the marked fleets allow, and
// the lines of the take-out, destroy and upgrade commands, which the turn's
// order import accepts.
#include <QFile>

#include "client/objectviews/windows/FleetsView.h"
#include "client/objectviews/windows/tests/GroupsTestSupport.h"

using namespace groupstest;

namespace {

class FleetsViewTest : public ObjectsDocumentTest {
protected:
    void SetUp() override {
        ObjectsDocumentTest::SetUp();
        QFile f(QStringLiteral(ZELK_SOURCE_DIR "/client/turndata/report/tests/data/zorgons_t12.rep"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::string text = f.readAll().toStdString();
        const std::string from = "Galaxy7 Turn 12";
        text.replace(text.find(from), from.size(), "Quadrant Turn 13");
        if (raiseDrive) {
            // The race's drive above its groups': the scouts at Zorgonia can be upgraded.
            const std::string race = "Zorgons      3.50";
            text.replace(text.find(race), race.size(), "Zorgons      4.00");
        }
        ASSERT_NE(registry->Create(u"Zorgons", 13, 0), 0xFFFF);
        auto db = registry->Find(fleetsKey);
        ASSERT_TRUE(db);
        {
            CObjectLock<CGameDB> lock(db.Get());
            QString error;
            ASSERT_TRUE(ImportReport(*db, text, &error)) << error.toStdString();
            UpdateDerivedValues(*db);
        }
        doc->Selection().SetKey(fleetsKey);
        view = std::make_unique<CFleetsView>(catalog, doc.get());
        RefillInLine(*view, *doc, abort);
        view->SetQuestion([this](const QString&, QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            ++questions;
            return answer;
        });
        view->SetNumberInput([this](int, float start) -> std::optional<float> {
            asked.push_back(start);
            return limit;
        });
    }
    void Mark(std::initializer_list<const char*> fleets) {
        const auto& rows = view->State().Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            bool marked = false;
            for (const char* name : fleets)
                marked = marked || Cell(CFleetsView::kTableId, rows[i], 40012) == QLatin1String(name);
            view->State().SetMark(int(i), marked);
        }
    }
    std::vector<std::u16string> Accepted() {
        EXPECT_TRUE(doc->Orders().FlushOrders());
        std::vector<std::u16string> out;
        std::vector<S_ORDERLINE> lines;
        S_GAMEKEY k;
        doc->Orders().GetOrderLines(k, lines);
        for (const auto& l : lines) {
            EXPECT_TRUE(l.message.empty()) << QString::fromStdU16String(l.line + u": " + l.message).toStdString();
            out.push_back(l.line);
        }
        return out;
    }

    // The race's groups in fleets as the tables read them: number and fleet name.
    std::map<int32_t, std::u16string> GroupsInFleets() {
        auto db = registry->Find(fleetsKey);
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        DROP::S_DROPRACE race;
        for (S_STORAGEITERATOR r = reader.GetFirstRace(); r.page != -1 && reader.GetNextRace(r, race);
             race = DROP::S_DROPRACE())
            if (race.raceName == fleetsKey.raceName) break;
        std::map<int32_t, std::u16string> out;
        S_STORAGEITERATOR it = reader.GetFirstGroupOfRace(race);
        for (DROP::S_DROPGROUP g; it.page != -1 && reader.GetNextGroup(it, g); g = DROP::S_DROPGROUP())
            if (!g.fleetName.empty()) out[g.group.number] = g.fleetName;
        return out;
    }
    std::vector<QString> FleetNames() {
        std::vector<QString> names;
        for (const TableRow& r : view->State().Rows()) names.push_back(Cell(CFleetsView::kTableId, r, 40012));
        return names;
    }

    bool raiseDrive = false;
    const S_GAMEKEY fleetsKey{13, 0, u"Zorgons"};
    std::unique_ptr<CFleetsView> view;
    int questions = 0;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::vector<float> asked;
    std::optional<float> limit;
};

TEST_F(FleetsViewTest, OneRowPerFleetAndTheCommandsTheMarkedFleetsAllow) {
    EXPECT_EQ(FleetNames(), (std::vector<QString>{QStringLiteral("Armada"), QStringLiteral("HomeGuard")}));
    // Groups in space: the fleet may be regrouped, but neither sent, destroyed nor upgraded.
    Mark({"Armada"});
    auto enabled = view->Enabling();
    EXPECT_TRUE(enabled[CFleetsView::CMD_MANIPULATE]);
    EXPECT_FALSE(enabled[CFleetsView::CMD_SEND_ON_MAP]);
    EXPECT_FALSE(enabled[CFleetsView::CMD_DESTROY]);
    EXPECT_FALSE(enabled[CFleetsView::CMD_UPGRADE_STEP]);
    Mark({"HomeGuard"});
    enabled = view->Enabling();
    EXPECT_TRUE(enabled[CFleetsView::CMD_SEND_ON_MAP]);
    EXPECT_TRUE(enabled[CFleetsView::CMD_DESTROY]);
    Mark({});
    EXPECT_FALSE(view->Enabling()[CFleetsView::CMD_MANIPULATE]);
}

// Dragged fleets: the map of their game takes them beside its picture and refuses
// them on it, another game's map refuses them, a window that is no map answers as
// any table's target does.
TEST_F(FleetsViewTest, DraggedFleetsAreTakenBesideTheMapsPictureAndRefusedOnItOrByAnotherGame) {
    QWidget map, other;
    bool sameGame = true, onPicture = false;
    view->SetMapTarget([&](QWidget* w, const QPoint&, bool& same, bool& inside) {
        if (w != &map) return false;
        same = sameGame;
        inside = onPicture;
        return true;
    });
    EXPECT_TRUE(view->CanDragRows());
    const struct {
        bool same, inside;
        int answer;
    } cases[] = {
        {true, false, CTableView::DROP_ON_RELEASE},
        {true, true, CTableView::DROP_AT_ONCE},
        {false, false, CTableView::DROP_REFUSED},
        {false, true, CTableView::DROP_REFUSED},
    };
    for (const auto& c : cases) {
        sameGame = c.same;
        onPicture = c.inside;
        EXPECT_EQ(view->QueryDropTarget(&map, QPoint()), c.answer) << c.same << c.inside;
    }
    EXPECT_EQ(view->QueryDropTarget(&other, QPoint()), CTableView::DROP_REFUSED);
    // Whatever the map takes, no order comes of it.
    Mark({"HomeGuard"});
    sameGame = true;
    view->DropRows(&map, S_MARKEDROWS{});
    EXPECT_TRUE(Accepted().empty());
}

TEST_F(FleetsViewTest, TakeOutLinesByCriterion) {
    S_GAMEKEY key;
    uint32_t options = 0;
    Mark({"Armada", "HomeGuard"});
    const auto fleets = view->CollectMarkedFleets(key, options);
    ASSERT_EQ(fleets.size(), 2u);
    struct S_CASE {
        int command;
        float limit;
        std::u16string lines;
    };
    const S_CASE cases[] = {
        {CFleetsView::CMD_TAKE_OUT_UNARMED, 0, u"B 2\nB 3\n"},  // freighters and scouts carry no guns
        {CFleetsView::CMD_TAKE_OUT_UNSHIELDED, 0, u"B 3\n"},    // only the scouts lack shields
        {CFleetsView::CMD_DISSOLVE, 0, u"B 1\nB 2\nB 3\n"},     // every group, fleet by fleet
        {CFleetsView::CMD_TAKE_OUT_WEAK, 1e9f, u"B 2\nB 1\n"},  // by defence; the scouts have none
        {CFleetsView::CMD_TAKE_OUT_WEAK, 0, u""},
    };
    for (const S_CASE& c : cases)
        EXPECT_EQ(CFleetsView::TakeOutLines(c.command, fleets, c.limit), c.lines) << c.command;
    // A fleet of one group gives that group up as its slowest.
    Mark({"HomeGuard"});
    EXPECT_EQ(view->RunCommand(CFleetsView::CMD_TAKE_OUT_SLOWEST), u"B 3\n");
    EXPECT_EQ(Accepted(), (std::vector<std::u16string>{u"B 3"}));
}

TEST_F(FleetsViewTest, DestroyAsksFirstAndTheSpeedLimitStartsAtTheFastest) {
    Mark({"HomeGuard"});
    answer = QMessageBox::No;
    EXPECT_EQ(view->RunCommand(CFleetsView::CMD_DESTROY), u"");
    answer = QMessageBox::Yes;
    EXPECT_EQ(view->RunCommand(CFleetsView::CMD_DESTROY), u"K 3\n");
    EXPECT_EQ(questions, 2);
    // Cancelled number: nothing; the start is the fastest group's speed (scouts: 70).
    Mark({"HomeGuard"});
    EXPECT_EQ(view->RunCommand(CFleetsView::CMD_TAKE_OUT_SLOWER), u"");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NEAR(asked[0], 70.0f, 0.01f);
    EXPECT_EQ(Accepted(), (std::vector<std::u16string>{u"K 3"}));
}

// The game's option flags, and whether an upgraded group stays in its fleet there.
struct S_UPGRADECASE {
    uint32_t options;
    bool stays;
};

void PrintTo(const S_UPGRADECASE& c, std::ostream* os) { *os << "options " << c.options; }

class FleetsUpgradeTest : public FleetsViewTest, public ::testing::WithParamInterface<S_UPGRADECASE> {
protected:
    void SetUp() override {
        raiseDrive = true;
        FleetsViewTest::SetUp();
        registry->SetOptions(GetParam().options);
    }
};

// The upgrade step of a fleet raises its groups one technology each. In a game whose
// reports list its options (this server's) every group leaves the fleet, as the
// server takes it out, so the fleet left empty is no longer shown and the groups
// read as in no fleet. In a game whose reports list none the group stays, and the
// fleet, whose state follows its first group, can no longer be sent.
TEST_P(FleetsUpgradeTest, UpgradedGroupsLeaveTheirFleetOnlyWhereTheServerTakesThemOut) {
    EXPECT_EQ(GroupsInFleets(), (std::map<int32_t, std::u16string>{{1, u"Armada"}, {2, u"Armada"}, {3, u"HomeGuard"}}));
    Mark({"HomeGuard"});
    ASSERT_TRUE(view->Enabling()[CFleetsView::CMD_SEND_ON_MAP]);
    ASSERT_TRUE(view->Enabling()[CFleetsView::CMD_UPGRADE_STEP]);
    const std::u16string lines = view->RunCommand(CFleetsView::CMD_UPGRADE_STEP);
    EXPECT_EQ(QString::fromStdU16String(lines).left(4), QStringLiteral("X 3 "));
    EXPECT_EQ(Accepted().size(), 1u);
    RefillInLine(*view, *doc, abort);
    if (GetParam().stays) {
        EXPECT_EQ(FleetNames(), (std::vector<QString>{QStringLiteral("Armada"), QStringLiteral("HomeGuard")}));
        EXPECT_EQ(GroupsInFleets(),
                  (std::map<int32_t, std::u16string>{{1, u"Armada"}, {2, u"Armada"}, {3, u"HomeGuard"}}));
        Mark({"HomeGuard"});
        EXPECT_FALSE(view->Enabling()[CFleetsView::CMD_SEND_ON_MAP]);
    } else {
        EXPECT_EQ(FleetNames(), (std::vector<QString>{QStringLiteral("Armada")}));
        EXPECT_EQ(GroupsInFleets(), (std::map<int32_t, std::u16string>{{1, u"Armada"}, {2, u"Armada"}}));
    }
}

// 0x4A: what reading a report's options list sets (this server's reports have one).
INSTANTIATE_TEST_SUITE_P(Options, FleetsUpgradeTest,
                         ::testing::Values(S_UPGRADECASE{0x4Au, false}, S_UPGRADECASE{0, true}));

}  // namespace
