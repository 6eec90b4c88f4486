// The ship types table over a real turn: the production check, which types
// each mode shows, the selection messages, the stored mode, the delete and
// production order lines the order import takes; the rename ship type dialog;
// and the view's commands with a look at the window.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "client/objectviews/ObjectViewStrings.h"
#include "client/objectviews/windows/ShipTypesTable.h"
#include "client/objectviews/windows/ShipTypesView.h"
#include "client/objectviews/windows/TypeRenameDlg.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/tables/TypesModeDialog.h"
#include "client/testsupport/TableRefill.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/widgets/BaseFrame.h"
#include "client/widgets/WindowContext.h"

using namespace objviewstest;

namespace {

// Checks the ship types feature in three layers: rules called with hand-made planets and types,
// the rename dialog with its core, and the table and view over a loaded turn. A mode value carries
// the filter settings; frame ids and selection messages yield changed modes, and a fill under a
// mode decides which rows appear. Commands turn marked rows into order text, which is then added
// to the document, and later reads see its effect. Callbacks replace questions, dialogs and text
// input so that nothing waits for a user.
constexpr int32_t kTable = CShipTypesTable::kTableId;

// The expected values are the gap up to the next whole number. From one turn upwards it is taken
// on the turns, 2.5 up to 3 giving 0.5. Below one turn it is taken on the ships built per turn:
// 0.4 means 2.5 ships, up to 3, giving 0.5, and 0.3 means 3.33 ships, up to 4, giving 2/3.
TEST(ShipTypesRules, WasteFractionOfTheBuildTime) {
    struct Case {
        float turns, waste;
    } cases[] = {{2.0f, 0.0f}, {2.5f, 0.5f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {0.4f, 0.5f}, {0.25f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(CShipTypesTable::WasteFraction(c.turns), c.waste, 1e-5) << c.turns;
    EXPECT_NEAR(CShipTypesTable::WasteFraction(0.3f), 2.0f / 3.0f, 1e-4);
}

// Population and industry follow the production figure while materials and resources stay fixed,
// so the planets in these cases differ only in owner and production.
DROP::S_DROPPLANET Producer(const char16_t* owner, float production) {
    DROP::S_DROPPLANET p;
    p.owner.raceName = owner;
    p.planet.freeProduction = production;
    p.planet.population = p.planet.industry = production;
    p.planet.materials = 1000;
    p.planet.resources = 1;
    return p;
}

// With nothing but a drive set, the drive value serves as the ship's mass in the production cases
// below.
S_SHIPTYPERECORD Design(float drive) {
    S_SHIPTYPERECORD t;
    t.drive = drive;
    return t;
}

TEST(ShipTypesRules, ProductionCheckAgainstThePlanets) {
    // 100 production builds a mass of 10 a turn.
    const std::vector<DROP::S_DROPPLANET> planets{Producer(u"Zorgons", 100)};
    // An empty planet list fails even at the most generous limit used here, since some planet has
    // to pass the check.
    EXPECT_FALSE(CShipTypesTable::FitsProduction(Design(10), {}, 0, 1.0f));      // no planet passes
    EXPECT_TRUE(CShipTypesTable::FitsProduction(Design(10), planets, 0, 0.0f));  // one whole turn
    EXPECT_TRUE(CShipTypesTable::FitsProduction(Design(5), planets, 0, 0.0f));   // two a turn
    // 15 takes 1.5 turns: half a turn of 15 wasted = 7.5, against limit x 10.
    EXPECT_TRUE(CShipTypesTable::FitsProduction(Design(15), planets, 0, 0.75f));
    // A limit of 0.70 allows 0.70 x 10 = 7.0, less than the 7.5 wasted. The case above allows
    // exactly 7.5 and passes, so the bound is inclusive.
    EXPECT_FALSE(CShipTypesTable::FitsProduction(Design(15), planets, 0, 0.70f));
    const std::u16string krell = u"Krell";
    // The optional race restricts the check to that race's planets, and the single planet here
    // belongs to the Zorgons.
    EXPECT_FALSE(CShipTypesTable::FitsProduction(Design(10), planets, 0, 1.0f, &krell));
    // A planet without free production builds nothing, so it cannot pass however high the limit
    // is.
    EXPECT_FALSE(CShipTypesTable::FitsProduction(Design(10), {Producer(u"Zorgons", 0)}, 0, 1.0f));
}

// Restores from an empty context and empty settings, so what differs from a default mode comes
// from the frame id alone.
CShipTypesViewMode PlanetsFrameMode() {
    S_WINDOWCONTEXT context;
    return CShipTypesTable::RestoreMode(context, {}, CShipTypesTable::kPlanetsFrame);
}

// The stored text lists second, value, third, fourth and target in that order, so
// "1,5.000000,0,1,2" has the threshold in second place. The race flag is kept apart, in the
// settings map, and both stores are needed to get the same values back.
TEST(ShipTypesRules, StoredModeKeepsTheThresholdAndTheFrameDecides) {
    S_WINDOWCONTEXT context;
    std::map<std::u16string, std::u16string> settings;
    CShipTypesViewMode mode;
    mode.values = S_TYPESMODEVALUES{QStringLiteral("Krell"), true, true, false, true, 5.0f, 2};
    CShipTypesTable::SaveMode(mode, context, settings);
    EXPECT_EQ(context.texts.at(QStringLiteral("TypesTableMode")), QStringLiteral("1,5.000000,0,1,2"));
    EXPECT_EQ(settings.at(u"TypesTableRaceSp"), u"true");
    const CShipTypesViewMode back = CShipTypesTable::RestoreMode(context, settings, 0);
    EXPECT_EQ(back.values, mode.values);
    EXPECT_FALSE(back.linkedFrame);
    // The same stored texts give an unlinked mode for frame 0 and a linked one for the calculator
    // frame: the link is derived from the frame, not stored.
    EXPECT_TRUE(CShipTypesTable::RestoreMode(context, settings, CShipTypesTable::kCalculatorFrame).linkedFrame);

    // The planets frame overrides part of what was stored: the race flag was saved as true and
    // comes back false, because this frame selects by planets.
    const CShipTypesViewMode planets = CShipTypesTable::RestoreMode(context, settings, CShipTypesTable::kPlanetsFrame);
    EXPECT_TRUE(planets.planetsFrame && planets.linkedFrame);
    EXPECT_EQ(planets.values.target, 2);
    EXPECT_FALSE(planets.values.raceFlag);
    EXPECT_TRUE(planets.values.fourth);

    struct Case {
        const char* stored;
        S_TYPESMODEVALUES expected;
    } cases[] = {
        {"1", S_TYPESMODEVALUES{}},                                                // one value changes nothing
        {"1,2.5", S_TYPESMODEVALUES{{}, false, true, false, false, 2.5f, 0}},      // check and threshold
        {"0,1.0,1,1", S_TYPESMODEVALUES{{}, false, false, true, false, 1.0f, 0}},  // four: no selection part
    };
    // Texts with fewer values are read as far as complete groups go. In "0,1.0,1,1" the last 1 is
    // ignored, because fourth and target are taken together and the fifth value is absent.
    for (const auto& c : cases) {
        S_WINDOWCONTEXT ctx;
        ctx.texts[QStringLiteral("TypesTableMode")] = QString::fromLatin1(c.stored);
        EXPECT_EQ(CShipTypesTable::RestoreMode(ctx, {}, 0).values, c.expected) << c.stored;
    }
}

TEST(ShipTypesRules, SelectionMessagesChangeTheMode) {
    S_MARKEDROWS rows;
    rows.key = S_GAMEKEY{12, 0, u"Zorgons"};
    rows.rows.push_back(S_NAMEDLINK{S_STORAGELINK(3, 1), u"Forge"});

    // Dropping a race yields a changed copy with the race filter on. In the planets frame the
    // result is empty, which tells the caller that the drop is not taken.
    const auto dropped = CShipTypesTable::RacesDropped(CShipTypesViewMode{}, u"Krell");
    ASSERT_TRUE(dropped);
    EXPECT_TRUE(dropped->values.raceFlag);
    EXPECT_EQ(dropped->values.raceName, QStringLiteral("Krell"));
    EXPECT_FALSE(CShipTypesTable::RacesDropped(PlanetsFrameMode(), u"Krell"));

    // Starts as true so that the check below proves the call cleared it.
    bool refill = true;
    auto marked = CShipTypesTable::PlanetsMarked(CShipTypesViewMode{}, rows, refill);
    EXPECT_FALSE(refill);  // not following the selection: only stored
    EXPECT_EQ(marked->planets.rows.size(), 1u);
    EXPECT_EQ(marked->values.target, 0);
    // In the planets frame the mode follows the selection, so the marked planets become the
    // source, target 2, and the rows must be filled again.
    marked = CShipTypesTable::PlanetsMarked(PlanetsFrameMode(), rows, refill);
    EXPECT_TRUE(refill);
    EXPECT_EQ(marked->values.target, 2);
    // Begins from the mode that has planets as its source and shows that marking races moves the
    // target from 2 to 1.
    auto races = CShipTypesTable::RacesMarked(marked.value(), rows, refill);
    EXPECT_EQ(races->values.target, 1);

    EXPECT_FALSE(CShipTypesTable::PlanetsDropped(CShipTypesViewMode{}, S_MARKEDROWS{}));
    EXPECT_FALSE(CShipTypesTable::PlanetsDropped(PlanetsFrameMode(), rows));  // source already planets
    // Starts from the mode with Krell filtered, to show that dropped planets replace the race
    // filter: the flag goes off while target and fourth are set together.
    const auto planetsDropped = CShipTypesTable::PlanetsDropped(*dropped, rows);
    ASSERT_TRUE(planetsDropped);
    EXPECT_EQ(planetsDropped->values.target, 2);
    EXPECT_FALSE(planetsDropped->values.raceFlag);
    EXPECT_TRUE(planetsDropped->values.fourth);
}

// Ships and planets are the two kinds of use that block a delete, and first names the planet the
// message reports.
DROP::S_DROPSHIPTYPE Type(const char16_t* name, int ships, int planets, const char16_t* first = u"") {
    DROP::S_DROPSHIPTYPE t;
    t.name = name;
    t.ships = ships;
    t.planets = planets;
    t.firstPlanet = first;
    return t;
}

TEST(ShipTypesRules, DeletePlansStopAtTheFirstTypeInUse) {
    // Drone is unused and comes first, yet the plan holds no orders: one type in use stops the
    // whole delete. Cruiser has both ships and a planet, and the planet message 40171 wins over
    // the ships message 40170.
    auto plan = CShipTypesTable::DeleteMarked({Type(u"Drone", 0, 0), Type(u"Cruiser", 5, 1, u"Zorgonia")});
    EXPECT_EQ(plan.blockedText, 40171);  // produced and in groups: the planet is reported
    EXPECT_EQ(plan.blockedArgs, (QStringList{QStringLiteral("Cruiser"), QStringLiteral("Zorgonia")}));
    EXPECT_TRUE(plan.orders.empty());
    plan = CShipTypesTable::DeleteMarked({Type(u"Freighter", 3, 0)});
    EXPECT_EQ(plan.blockedText, 40170);
    plan = CShipTypesTable::DeleteMarked({Type(u"Drone", 0, 0), Type(u"Probe", 0, 0)});
    EXPECT_EQ(plan.blockedText, 0);
    EXPECT_EQ(plan.count, 2);
    EXPECT_EQ(plan.orders, u"D Drone\nD Probe\n");
    // Types in use are skipped here rather than reported, so the plan is empty but not blocked.
    plan = CShipTypesTable::DeleteUnused({Type(u"Cruiser", 5, 1), Type(u"Scout", 2, 0)});
    EXPECT_EQ(plan.count, 0);  // still asked, with 0
    EXPECT_TRUE(plan.orders.empty());
}

TEST(TypeRename, ChoicesAreTheOtherTypesOfTheSameDesign) {
    DROP::S_DROPSHIPTYPE scout = Type(u"Scout", 0, 0), drone = Type(u"Drone", 0, 0), probe = Type(u"Probe", 0, 0),
                         cruiser = Type(u"Cruiser", 0, 0);
    scout.shipType.drive = drone.shipType.drive = probe.shipType.drive = cruiser.shipType.drive = 1;
    probe.shipType.armament = 1;  // one of the five values differs
    cruiser.shipType.drive = 10;
    // The first list holds the types to rename and the second the candidates for their new names;
    // indexes into the core refer to the first list.
    CTypeRenameCore core({drone, cruiser}, {scout, drone, probe, cruiser});
    // Drone itself is left out of its own choices, Probe differs in armament and Cruiser in drive,
    // which leaves Scout.
    EXPECT_EQ(core.Choices(0), (std::vector<std::u16string>{u"Scout"}));
    EXPECT_TRUE(core.Choices(1).empty());
    EXPECT_TRUE(core.Orders().empty());
    core.SetNewName(0, u"Drone");  // unchanged: nothing
    // Choices only suggest: Cruiser has none and still takes a free name. The outer blanks are
    // trimmed and the inner one becomes "_".
    core.SetNewName(1, u" Heavy Cruiser ");
    EXPECT_EQ(core.Orders(), u"T Cruiser Heavy_Cruiser\n");
}

TEST(TypeRename, DialogRowsAndOrderText) {
    App();
    CTypeRename dialog({Type(u"Drone", 0, 0), Type(u"Scout", 0, 0)}, {Type(u"Drone", 0, 0), Type(u"Scout", 0, 0)});
    ASSERT_EQ(dialog.List()->rowCount(), 2);
    EXPECT_EQ(dialog.List()->item(1, 0)->text(), QStringLiteral("Scout"));
    // Column 0 shows the present name and column 1 takes the new one. The Scout row is left alone
    // and so adds no order.
    dialog.List()->item(0, 1)->setText(QStringLiteral("Probe"));
    dialog.show();
    dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/rename-type-dialog.png"));
    dialog.accept();
    EXPECT_EQ(dialog.OrderText(), u"T Drone Probe\n");
}

// A new type name no order can carry is red with its reason and is not written.
TEST(TypeRename, NamesNoOrderCanCarryAreRefusedWithTheReason) {
    App();
    CTypeRename dialog({Type(u"Drone", 0, 0), Type(u"Scout", 0, 0)}, {Type(u"Drone", 0, 0), Type(u"Scout", 0, 0)});
    dialog.show();
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    dialog.List()->item(0, 1)->setText(QStringLiteral("Star,Hunter"));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.List()->item(0, 1)->foreground().color(), QColor(0xE1, 0, 0));
    EXPECT_TRUE(dialog.List()->item(0, 1)->toolTip().contains(QStringLiteral("\",\"")));
    dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/rename-type-refused.png"));
    // Calling accept directly gets past the disabled button, so the dialog has to refuse by
    // itself: it writes no order and stays open.
    dialog.accept();
    EXPECT_TRUE(dialog.OrderText().empty());
    EXPECT_TRUE(dialog.isVisible());
    dialog.List()->item(0, 1)->setText(QStringLiteral("Star Hunter"));  // the blank becomes "_"
    EXPECT_TRUE(ok->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.OrderText(), u"T Drone Star_Hunter\n");
}

// ---- over the turn ------------------------------------------------------------------------------------

class ShipTypesOnTurn : public ObjectsDocumentTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the columns are installed into the catalog the base
        // fixture provides.
        ObjectsDocumentTest::SetUp();
        CShipTypesTable::InstallDefaultColumns(catalog, kTable);
    }
    // Runs the real fill routine under a given mode without a view, so the rows can be checked for
    // the mode alone.
    TableDataPtr Types(const CShipTypesViewMode& mode, std::map<std::u16string, uint32_t> colors = {}) {
        return Fill(kTable, CShipTypesTable::FillRoutine(), CShipTypesTable::MakeMode(mode), std::move(colors));
    }
    // Joins owner and type name, as different races may use the same type name, and sorts so that
    // the row order does not matter.
    std::vector<QString> Names(const TableDataPtr& data) {
        std::vector<QString> out;
        for (const auto& r : data->rows)
            out.push_back(Cell(kTable, r, 40010) + QLatin1Char('/') + Cell(kTable, r, 40012));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns planets by number as the marked rows of this turn, in the order the numbers are
    // given; a number the turn does not have is skipped.
    S_MARKEDROWS PlanetRows(std::initializer_list<int> numbers) {
        S_MARKEDROWS rows;
        rows.key = key;
        auto db = Database();
        // Held until the function returns, so the database stays locked during all the passes of
        // the reader.
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (int n : numbers) {
            // Each number starts a new pass from the first planet. The loop resets p after every
            // read, so no field of one planet carries over into the next.
            S_STORAGEITERATOR it = reader.GetFirstPlanet();
            for (DROP::S_DROPPLANET p; reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
                if (p.planet.number == n) rows.rows.push_back(S_NAMEDLINK{p.planetLink, p.name});
        }
        return rows;
    }
    // Looks the names up in an unfiltered fill and keeps the order asked for. An unknown name adds
    // nothing and a name used by two races adds two rows, which is why the order test asserts the
    // count.
    TableRows RowsNamed(std::initializer_list<const char*> names) {
        const TableDataPtr all = Types(CShipTypesViewMode{});
        TableRows rows;
        for (const char* n : names)
            for (const auto& r : all->rows)
                if (Cell(kTable, r, 40012) == QLatin1String(n)) rows.push_back(r);
        return rows;
    }
};

TEST_F(ShipTypesOnTurn, ModesChooseTheTypes) {
    EXPECT_EQ(Names(Types(CShipTypesViewMode{})).size(), 8u);
    CShipTypesViewMode krell;
    krell.values.raceFlag = true;
    krell.values.raceName = QStringLiteral("Krell");
    EXPECT_EQ(Names(Types(krell)),
              (std::vector<QString>{QStringLiteral("Krell/Fighter"), QStringLiteral("Krell/Hauler")}));
    // The production check with nothing selected in the document shows nothing.
    CShipTypesViewMode check;
    // The second flag switches the production check on. No planets are selected, so no type can
    // pass, just as with the empty list in the rule test.
    check.values.second = true;
    EXPECT_TRUE(Types(check)->rows.empty());
    // In the planets frame: no planet marked, nothing; Zorgonia marked, only Zorgons types it builds.
    CShipTypesViewMode frame = PlanetsFrameMode();
    EXPECT_TRUE(Types(frame)->rows.empty());
    frame.planets = PlanetRows({1});
    frame.values.value = 100;  // a whole turn may be wasted
    const auto names = Names(Types(frame));
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(names.empty());
    for (const auto& n : names) EXPECT_TRUE(n.startsWith(QStringLiteral("Zorgons/"))) << n.toStdString();
}

TEST_F(ShipTypesOnTurn, DescriptionsAndColoursInTheRows) {
    doc->Descriptions().SetShipType(u"Zorgons", u"Scout", u"fast and cheap");
    CShipTypesViewMode mode;
    mode.values.third = true;
    // Only Krell is given a colour; its rows must carry it as the first value.
    const TableDataPtr data = Types(mode, {{u"Krell", 0x0000FF}});
    int seen = 0;
    for (const auto& r : data->rows) {
        const QString owner = Cell(kTable, r, 40010), name = Cell(kTable, r, 40012);
        if (name == QStringLiteral("Scout")) {
            EXPECT_EQ(Cell(kTable, r, 40141), QStringLiteral("fast and cheap"));
            ++seen;
        }
        // The flag separates the player's own types, 0, from those of other races, 1.
        EXPECT_EQ(r->flag, owner == QStringLiteral("Zorgons") ? 0 : 1) << name.toStdString();
        if (owner == QStringLiteral("Krell")) {
            EXPECT_EQ(r->values[0], 0x0000FFu);
        }
    }
    // Shows that the Scout row was met exactly once, so the description check in the loop did run.
    EXPECT_EQ(seen, 1);
}

TEST_F(ShipTypesOnTurn, ProductionAndDeleteOrdersAreAccepted) {
    // Fighter belongs to Krell and is marked on purpose, so that the foreign type has to be
    // filtered out by the orders and reported by CanChangeMarked.
    const TableRows marked = RowsNamed({"Drone", "Fighter"});
    ASSERT_EQ(marked.size(), 2u);
    // Krellhome is not ours and Fighter is not ours: one line.
    const std::u16string orders = CShipTypesTable::ProductionOrders(registry.Get(), key, PlanetRows({1, 7}), marked);
    EXPECT_EQ(orders, u"P Zorgonia ship Drone\r\n");
    EXPECT_EQ(CShipTypesTable::CanChangeMarked(registry.Get(), key, marked), std::optional<bool>(false));
    EXPECT_EQ(CShipTypesTable::CanChangeMarked(registry.Get(), key, RowsNamed({"Drone"})), std::optional<bool>(true));
    // An empty result is a third answer besides true and false: for this other game key nothing
    // can be said about the marked types. The macro tests that the optional is empty, not the
    // value in it.
    EXPECT_FALSE(CShipTypesTable::CanChangeMarked(registry.Get(), S_GAMEKEY{3, 0, u"Zorgons"}, marked));

    const auto own = CShipTypesTable::RaceTypes(registry.Get(), key, u"Zorgons");
    ASSERT_EQ(own.size(), 4u);
    // Of the four own types, Cruiser, at index 1, is the one Zorgonia builds, so the other three
    // are offered for deletion.
    const auto unused = CShipTypesTable::DeleteUnused(own);
    // The turn has no groups: every type no planet builds is unused.
    EXPECT_EQ(unused.orders, u"D Scout\nD Freighter\nD Drone\n");
    const auto inUse =
        CShipTypesTable::DeleteMarked(CShipTypesTable::ReadTypes(registry.Get(), key, {own[1].shipTypeLink}));
    EXPECT_EQ(inUse.blockedText, 40171);
    EXPECT_EQ(inUse.blockedArgs.value(1), QStringLiteral("Zorgonia"));

    // Once Zorgonia builds Drone instead of Cruiser, Drone is in use and Cruiser is not.
    ASSERT_TRUE(doc->Orders().AddOrders(key, orders));
    // The types are read again after the order was added, and the new use shows, so reads take the
    // entered orders into account. A list read earlier would still offer Drone.
    const auto after = CShipTypesTable::DeleteUnused(CShipTypesTable::RaceTypes(registry.Get(), key, u"Zorgons"));
    EXPECT_EQ(after.orders, u"D Scout\nD Cruiser\nD Freighter\n");
    ASSERT_TRUE(doc->Orders().AddOrders(key, after.orders));
    EXPECT_EQ(OrderLines(),
              (std::vector<std::u16string>{u"P Zorgonia ship Drone", u"D Scout", u"D Cruiser", u"D Freighter"}));
}

// ---- the view --------------------------------------------------------------------------------------------

class ShipTypesViewTest : public ShipTypesOnTurn {
protected:
    // The frame must already have a layout. The view is its child and is deleted with it, before
    // the fixture and the document the view points to.
    CShipTypesView* AddView(QWidget& frame) {
        auto* view = new CShipTypesView(catalog, doc.get(), kTable, &frame);
        frame.layout()->addWidget(view);
        view->SetRefillRequest([this](CTableView& v) { RefillInLine(v, *doc, abort); });
        RefillInLine(*view, *doc, abort);
        return view;
    }
    // Adds to the marks already set, so tests clear them before marking another type. Marks go by
    // row index and hold for the rows as they are now.
    void Mark(CTableView& view, std::initializer_list<const char*> names) {
        const auto& rows = view.State().Rows();
        for (const char* n : names)
            for (size_t i = 0; i < rows.size(); ++i)
                if (Cell(kTable, rows[i], 40012) == QLatin1String(n)) view.State().SetMark(int(i), true);
    }
};

TEST_F(ShipTypesViewTest, RenameDeleteAndDescriptionCommands) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    CShipTypesView* view = AddView(frame);
    Mark(*view, {"Drone"});
    int asked = 0;
    // The hook refers to the local counter, so it must be replaced again before this test ends.
    QuestionHook old = SetQuestionHook([&](QWidget*, const QString&) {
        ++asked;
        return int(QMessageBox::Yes);
    });
    EXPECT_EQ(view->DeleteMarked(), u"D Drone\n");
    EXPECT_EQ(asked, 1);
    view->State().ClearMarks();
    Mark(*view, {"Cruiser"});
    QStringList told;
    view->SetInform([&](const QString& text) { told << text; });
    // A type in use is refused before any question: one message is told and the question count
    // stays at 1.
    EXPECT_TRUE(view->DeleteMarked().empty());
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(asked, 1);
    SetQuestionHook(old);

    view->State().ClearMarks();
    Mark(*view, {"Freighter"});
    // Sets the name through the core rather than the table cell. Index 0 is Freighter, the only
    // marked type.
    view->SetRenameRunner([](CTypeRename& dialog) {
        dialog.Core().SetNewName(0, u"Barge");
        dialog.accept();
        return true;
    });
    EXPECT_EQ(view->RenameTypes(), u"T Freighter Barge\n");
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"D Drone", u"T Freighter Barge"}));
    view->State().ClearMarks();
    Mark(*view, {"Cruiser"});

    // The input gets the present description, empty for Cruiser so far, and returning true keeps
    // the changed text.
    view->SetTextInput([](QString& text) {
        EXPECT_TRUE(text.isEmpty());
        text = QStringLiteral("battleship");
        return true;
    });
    view->EditDescription();
    EXPECT_EQ(doc->Descriptions().ShipType(u"Zorgons", u"Cruiser"), u"battleship");

    // A race dropped from the races table: only its types.
    const std::u16string krell = u"Krell";
    view->TakeRace(krell);
    EXPECT_TRUE(view->Mode().raceFlag);
    // Krell has two types, Fighter and Hauler. The count is right at once because the refill runs
    // inside TakeRace.
    EXPECT_EQ(view->State().Rows().size(), 2u);
}

TEST_F(ShipTypesViewTest, FollowsPlanetsMarkedInItsFrameAndIsDrawn) {
    QWidget frame;
    frame.setLayout(new QVBoxLayout);
    frame.resize(700, 320);
    CShipTypesView* view = AddView(frame);
    // The frame id has to be known before the mode is restored, since restoring derives the
    // planets frame settings from it.
    view->SetFrameCommandId(CShipTypesTable::kPlanetsFrame);
    S_WINDOWCONTEXT context;
    // Helper is never created. Its using declaration makes the inherited method accessible, and
    // the member pointer still has the base class's type, so it can be called on the plain view.
    struct Helper : CShipTypesView {
        using CShipTypesView::RestoreModeState;
    };
    (view->*(&Helper::RestoreModeState))(context);
    // The restored mode follows the planets of the frame, and none is marked yet.
    EXPECT_TRUE(view->State().Rows().empty());
    S_MARKEDROWS rows = PlanetRows({1});
    // Delivers the marks to the listeners found below the frame, so the view receives them without
    // being named.
    ForEachDescendantAs<IFrameMarksListener>(&frame, [&rows](auto& window) { window.OnPlanetsMarked(rows); });
    EXPECT_FALSE(view->State().Rows().empty());
    // Possible only now, since the marked planet has just brought the rows in.
    Mark(*view, {"Drone"});
    EXPECT_EQ(view->OrderProduction(), u"P Zorgonia ship Drone\r\n");

    frame.show();
    view->ShowModeDialog();
    // ShowModeDialog has returned while the dialog still exists as a child of the view, so it does
    // not block the test.
    ASSERT_NE(view->findChild<CTypesModeDialog*>(), nullptr);
    frame.grab().save(QStringLiteral(ZELK_BINARY_DIR "/ship-types-view.png"));
}

}  // namespace
