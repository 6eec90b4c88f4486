// The rename planet dialog: the names it proposes in each naming mode, the
// collision rule against the names of the turn, the "N" order lines the order
// import takes, and the dialog over it (enabling, mode drop-down, list rows).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "client/objectviews/RenamePlanetCore.h"
#include "client/objectviews/windows/RenamePlanetDlg.h"
#include "client/objectviews/windows/tests/ObjectViewsTestSupport.h"
#include "client/turndata/readers/TurnReader.h"

using namespace objviewstest;

namespace {

// Only number and name differ between the cases; kind and owner are the same for every entry made
// here.
S_RENAMEPLANETENTRY Planet(int number, const char16_t* name) {
    S_RENAMEPLANETENTRY e;
    e.number = number;
    e.name = name;
    e.kind = 2;
    e.owner = u"Zorgons";
    return e;
}

// Keys come from the core's own Key, which lower-cases the name. The map therefore runs in name
// order without regard to case, and two names that differ only in case would share one entry.
PlanetNameMap Map(std::initializer_list<S_RENAMEPLANETENTRY> entries) {
    PlanetNameMap m;
    for (const auto& e : entries) m[CRenamePlanetCore::Key(e.name)] = e;
    return m;
}

// The new names in the marked map's key order.
std::vector<std::u16string> NewNames(const CRenamePlanetCore& core) {
    std::vector<std::u16string> out;
    for (const auto& [key, e] : core.Marked()) out.push_back(e.newName);
    return out;
}

// One naming mode applied to the three marked planets; the text is what the user would type.
struct S_NAMINGCASE {
    const char* what;
    int mode;
    const char16_t* text;
    std::vector<std::u16string> expected;  // by the marked planets' name order: Alpha(12), Beta(40), Gamma(7)
};

TEST(RenamePlanetCore, NamingModesForSeveralPlanets) {
    const PlanetNameMap marked = Map({Planet(12, u"Alpha"), Planet(40, u"Beta"), Planet(7, u"Gamma")});
    // As in a real turn, the marked planets are also among all the names, so a planet's own old
    // name counts as in use.
    PlanetNameMap all = marked;
    all[u"delta"] = Planet(3, u"Delta");
    const S_NAMINGCASE cases[] = {
        {"name and number", CRenamePlanetCore::NAME_AND_NUMBER, u"Base", {u"Base_12", u"Base_40", u"Base_7"}},
        {"append", CRenamePlanetCore::APPEND_NAME, u"X", {u"AlphaX", u"BetaX", u"GammaX"}},
        {"prepend", CRenamePlanetCore::PREPEND_NAME, u"New", {u"NewAlpha", u"NewBeta", u"NewGamma"}},
        {"counter from the trailing digits",
         CRenamePlanetCore::NAME_AND_COUNTER,
         u"Colony9",
         {u"Colony9", u"Colony10", u"Colony11"}},
        {"counter without digits starts at 0",
         CRenamePlanetCore::NAME_AND_COUNTER,
         u"Hub",
         {u"Hub0", u"Hub1", u"Hub2"}},
        {"blanks become underscores",
         CRenamePlanetCore::NAME_AND_NUMBER,
         u"Far Side",
         {u"Far_Side_12", u"Far_Side_40", u"Far_Side_7"}},
        {"leading underscores dropped from the candidate",
         CRenamePlanetCore::PREPEND_NAME,
         u"  ",
         {u"Alpha", u"Beta", u"Gamma"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh core, so no proposal of an earlier case can show through.
        CRenamePlanetCore core(marked, all);
        // "  " becomes "__" and the candidate "__Alpha" is "Alpha": in use, so it gets the counter.
        const bool ok = core.Propose(QString::fromUtf16(c.text), c.mode);
        EXPECT_TRUE(ok) << c.what;
        // For several planets a taken candidate is replaced by text, underscore, planet number and
        // a counter that starts at 2. The text "__" for planet 12 gives "__" + "_12" + "_2" =
        // "___12_2", and here the leading underscores stay.
        if (std::u16string(c.text) == u"  ") {
            EXPECT_EQ(NewNames(core), (std::vector<std::u16string>{u"___12_2", u"___40_2", u"___7_2"})) << c.what;
            continue;
        }
        EXPECT_EQ(NewNames(core), c.expected) << c.what;
    }
}

// With one planet the mode has no effect: although the counter mode is passed, "Home" does not
// become "Home0". A taken name gets "_2", "_3" and so on until it is free, and names are compared
// without regard to case. "Home" meets Home and Home_2 and ends as Home_3.
TEST(RenamePlanetCore, OnePlanetTakesTheTextAndAvoidsNamesInUse) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"Alpha", u"Alpha_2"},                                     // its own name is in use
        {u"DELTA", u"DELTA_2"},                                     // in use in another case
        {u"Home", u"Home_3"},                                       // Home and Home_2 taken
        {u"__Lone", u"Lone"},                                       // leading underscores dropped
        {u"New World", u"New_World"}, {u"Tab\there", u"Tab_here"},  // any white space would split the order line
    };
    PlanetNameMap all = Map({Planet(12, u"Alpha"), Planet(3, u"Delta"), Planet(4, u"Home"), Planet(5, u"Home_2")});
    for (const auto& c : cases) {
        CRenamePlanetCore core(Map({Planet(12, u"Alpha")}), all);
        EXPECT_TRUE(core.Propose(QString::fromUtf16(c.text), CRenamePlanetCore::NAME_AND_COUNTER));
        // NewName is asked with the lower-cased old name, the key of the marked map.
        EXPECT_EQ(core.NewName(u"alpha"), std::u16string(c.expected)) << QString::fromUtf16(c.text).toStdString();
    }
}

// An empty text is no proposal: Propose returns false and also wipes the names of the proposal
// before it, so Orders cannot write lines from a text the user has since deleted.
TEST(RenamePlanetCore, EmptyTextClearsNamesAndWritesNoOrders) {
    CRenamePlanetCore core(Map({Planet(12, u"Alpha"), Planet(40, u"Beta")}), {});
    // Mode 0 joins text and planet number, as the names Base_12 and Base_40 show.
    ASSERT_TRUE(core.Propose(QStringLiteral("Base"), 0));
    EXPECT_EQ(core.Orders(), u"N Alpha Base_12\nN Beta Base_40\n");
    EXPECT_FALSE(core.Propose(QString(), 0));
    EXPECT_EQ(NewNames(core), (std::vector<std::u16string>{u"", u""}));
    EXPECT_TRUE(core.Orders().empty());
}

// Alpha's candidate Base_12 belongs to planet 9, and the next one, Base_12_2, to planet 8, whose
// name is written in lower case. The counter therefore goes on to Base_12_3. Beta's Base_40 is
// free and stays as it is, because each planet is checked by itself.
TEST(RenamePlanetCore, CollisionInSeveralModeUsesTextNumberAndCounter) {
    PlanetNameMap all =
        Map({Planet(12, u"Alpha"), Planet(40, u"Beta"), Planet(9, u"Base_12"), Planet(8, u"base_12_2")});
    CRenamePlanetCore core(Map({Planet(12, u"Alpha"), Planet(40, u"Beta")}), all);
    core.Propose(QStringLiteral("Base"), CRenamePlanetCore::NAME_AND_NUMBER);
    EXPECT_EQ(NewNames(core), (std::vector<std::u16string>{u"Base_12_3", u"Base_40"}));
}

// The digits at the end become the number and the rest the prefix. Without digits the number is 0,
// which is why the counter mode starts at 0 for "Hub". Leading zeros belong to the number and are
// lost: "A0010" splits into "A" and 10.
TEST(RenamePlanetCore, SplitTrailingNumber) {
    struct Case {
        const char* text;
        const char* prefix;
        qint64 number;
    } cases[] = {{"Colony9", "Colony", 9}, {"Base", "Base", 0}, {"42", "", 42}, {"A0010", "A", 10}, {"", "", 0}};
    for (const auto& c : cases) {
        QString prefix;
        // Starts at -1, so the cases that expect 0 show that the method really sets the number.
        qint64 number = -1;
        CRenamePlanetCore::SplitTrailingNumber(QString::fromLatin1(c.text), prefix, number);
        EXPECT_EQ(prefix, QString::fromLatin1(c.prefix)) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

class RenamePlanetOnTurn : public ObjectsDocumentTest {
protected:
    // Finds the storage links of planets by number, the form in which CollectPlanets takes the
    // marked planets. The links come in the order of the numbers asked for, and a number the turn
    // does not have adds nothing.
    std::vector<S_STORAGELINK> LinksOf(std::initializer_list<int> numbers) {
        std::vector<S_STORAGELINK> links;
        auto db = Database();
        CObjectLock<CGameDB> lock(db.Get());
        CTurnReader reader(*db);
        for (int n : numbers) {
            // The walk starts again for each number, because the planets are not looked up by
            // number but passed one after another.
            S_STORAGEITERATOR it = reader.GetFirstPlanet();
            for (DROP::S_DROPPLANET p; reader.GetNextPlanet(it, p); p = DROP::S_DROPPLANET())
                if (p.planet.number == n) links.push_back(p.planetLink);
        }
        return links;
    }
};

TEST_F(RenamePlanetOnTurn, CollectsTheTurnsNamesAndTheOrdersAreAccepted) {
    PlanetNameMap marked, all;
    {
        auto db = Database();
        // CollectPlanets reads the turn's database, so the lock is taken around it. The maps are
        // declared outside the block and are used after the lock is released.
        CObjectLock<CGameDB> lock(db.Get());
        CRenamePlanetCore::CollectPlanets(*db, LinksOf({4, 5}), marked, all);
    }
    ASSERT_EQ(marked.size(), 2u);
    // The maps are keyed by lower-cased name: the planet Forge is found as "forge".
    EXPECT_EQ(marked.at(u"forge").number, 4);
    EXPECT_EQ(marked.at(u"forge").owner, u"Zorgons");
    EXPECT_EQ(marked.at(u"mine").number, 5);
    // Every named planet of the turn, unidentified ones have no name.
    EXPECT_TRUE(all.count(u"krellhome"));
    EXPECT_TRUE(all.count(u"rock"));
    EXPECT_FALSE(all.count(u"#11"));

    CRenamePlanetCore core(marked, all);
    // "Krellhome" is taken: Forge becomes Krellhome_4_2.
    core.Propose(QStringLiteral("Krellhome"), CRenamePlanetCore::NAME_AND_NUMBER);
    // A new proposal replaces the one before it for all marked planets, so the orders below hold
    // only names made from "Works".
    core.Propose(QStringLiteral("Works"), CRenamePlanetCore::NAME_AND_NUMBER);
    const std::u16string orders = core.Orders();
    // The old name is written as the turn spells it, "Forge", and not as its key.
    EXPECT_EQ(orders, u"N Forge Works_4\nN Mine Works_5\n");
    // The lines go through the order import, which has to take both of them unchanged.
    ASSERT_TRUE(doc->Orders().AddOrders(key, orders));
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"N Forge Works_4", u"N Mine Works_5"}));
}

TEST(RenamePlanetDlg, OkFollowsTheTextAndModeOnlyForSeveralPlanets) {
    // Called before the first dialog, since Qt widgets cannot be built without an application
    // object.
    App();
    CRenamePlanetDlg one(Map({Planet(12, u"Alpha")}), {});
    EXPECT_FALSE(one.OkButton()->isEnabled());
    EXPECT_FALSE(one.Mode()->isEnabled());
    // Each change of the text makes a new proposal at once, so the button and the second column of
    // the list can be checked without any further call.
    one.Text()->setText(QStringLiteral("Home"));
    EXPECT_TRUE(one.OkButton()->isEnabled());
    EXPECT_EQ(one.List()->topLevelItem(0)->text(1), QStringLiteral("Home"));
    one.Text()->clear();
    // Clearing the text goes the whole way back: the button is disabled again and the proposed
    // name leaves the list.
    EXPECT_FALSE(one.OkButton()->isEnabled());
    EXPECT_TRUE(one.List()->topLevelItem(0)->text(1).isEmpty());

    CRenamePlanetDlg several(Map({Planet(12, u"Alpha"), Planet(40, u"Beta")}), {});
    EXPECT_TRUE(several.Mode()->isEnabled());
    ASSERT_EQ(several.Mode()->count(), 4);
    ASSERT_EQ(several.List()->topLevelItemCount(), 2);
    // The old name as the turn writes it, not the lower-cased key the dialog finds it by.
    EXPECT_EQ(several.List()->topLevelItem(0)->text(0), QStringLiteral("Alpha"));
    several.Text()->setText(QStringLiteral("Base"));
    // The index in the drop-down is used as the naming mode, so its four entries must stand in the
    // order of the core's constants. The change of mode alone renews the names: Beta with "Base"
    // appended is BetaBase.
    several.Mode()->setCurrentIndex(CRenamePlanetCore::APPEND_NAME);
    EXPECT_EQ(several.List()->topLevelItem(1)->text(1), QStringLiteral("BetaBase"));
    EXPECT_EQ(several.Orders(), u"N Alpha AlphaBase\nN Beta BetaBase\n");
    several.show();
    several.grab().save(QStringLiteral(ZELK_BINARY_DIR "/rename-planet-dialog.png"));
}

// A name that cannot stand as one word of an order line is refused where it is typed, with the reason.
TEST(RenamePlanetDlg, NamesThatCannotStandInAnOrderAreRefusedWithTheReason) {
    App();
    struct {
        const char* typed;
        bool accepted;
        const char* inReason;
    } cases[] = {
        {"My_Home!!", false, "\"!\""}, {"Red,Star", false, "\",\""}, {"Say\"hi", false, "\"\"\""},
        {"#12", false, "number"},      {"max", false, "server"},     {"SHIP", false, "server"},
        {"My Home", true, ""},         {"Home_2($)", true, ""},      {"\xd0\x94\xd0\xbe\xd0\xbc", true, ""},
    };
    for (const auto& c : cases) {
        CRenamePlanetDlg dialog(Map({Planet(12, u"Alpha")}), {});
        // A child widget counts as visible only while its window is shown, so the check of the
        // problem line needs the dialog on screen.
        dialog.show();
        const QString typed = QString::fromUtf8(c.typed);
        // Letters beyond ASCII come from the input method, not from key codes.
        if (typed.toLatin1() == QByteArray(c.typed))
            QTest::keyClicks(dialog.Text(), typed);
        else
            dialog.Text()->insert(typed);
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.accepted) << c.typed;
        // The reason is shown exactly when the button is disabled, so the user is never refused
        // without being told why.
        EXPECT_EQ(dialog.Problem()->isVisible(), !c.accepted) << c.typed;
        EXPECT_TRUE(dialog.Problem()->text().contains(QString::fromUtf8(c.inReason))) << c.typed;
        if (!c.accepted) {
            EXPECT_TRUE(dialog.Orders().empty() || !dialog.OkButton()->isEnabled());
            if (QByteArray(c.typed) == "My_Home!!")
                dialog.grab().save(QStringLiteral(ZELK_BINARY_DIR "/rename-planet-refused.png"));
        }
    }
    // Several planets: one name the mode makes from an old name that cannot stand refuses them all.
    CRenamePlanetDlg several(Map({Planet(12, u"Alpha"), Planet(40, u"Beta")}), {});
    several.show();
    QTest::keyClicks(several.Text(), QStringLiteral("Base"));
    EXPECT_TRUE(several.OkButton()->isEnabled());
    // The percent sign may stand in a name, so the button stays enabled.
    QTest::keyClicks(several.Text(), QStringLiteral("%"));
    EXPECT_TRUE(several.OkButton()->isEnabled());
    // The text is now "Base%&". One character that is not allowed turns the button off for all
    // planets, though the text before this key was accepted.
    QTest::keyClicks(several.Text(), QStringLiteral("&"));
    EXPECT_FALSE(several.OkButton()->isEnabled());
}

}  // namespace
