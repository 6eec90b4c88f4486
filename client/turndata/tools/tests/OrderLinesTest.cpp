// Order lines written from game data, read back by the order import.
#include <QStringList>

#include "client/turndata/orders/OrderImporter.h"
#include "client/turndata/tools/OrderLines.h"
#include "client/turndata/tools/tests/ToolTurn.h"

namespace {

using Links = std::list<S_STORAGELINK>;

// Keeps the order and the duplicates of the names, which the relation test needs. An unknown name
// throws.
Links Planets(CToolTurn& t, std::initializer_list<const char16_t*> names) {
    Links out;
    for (const char16_t* n : names) out.push_back(t.planets.at(n));
    return out;
}

S_SHIPTEMPLATE Template(const char16_t* name, float turns = 1) {
    // A free design: everything goes to the drive.
    S_SHIPTEMPLATE tpl;
    tpl.name = name;
    tpl.turns = turns;
    // As a share, 1 means the whole design and not a drive figure of 1.
    tpl.drive = 1;
    tpl.kinds[0] = TV_SHARE;
    return tpl;
}

// Imports the text and answers the order lines as read back; every line must be accepted.
std::vector<S_ORDERLINE> ImportAccepted(CToolTurn& t, const QString& text) {
    // Applies the text to the turn, so later checks can read the changed records, and then fetches
    // the stored lines. A line whose status is not 255 is reported with the importer's message.
    CObjectLock<CGameDB> lock(&t.DB());
    EXPECT_TRUE(COrderImporter::ImportOrders(t.DB(), text.toStdU16String()));
    std::vector<S_ORDERLINE> lines;
    EXPECT_TRUE(t.DB().GetOrders(lines));
    for (const S_ORDERLINE& l : lines)
        EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.line).toStdString() << ": "
                                 << QString::fromStdU16String(l.message).toStdString();
    return lines;
}

TEST(OrderLines, RelationLinesNameEachOwnerOnceAndImportAsTheirRelation) {
    CToolTurn turn;
    QString text;
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        // Owners are written in the order in which they first appear. Rigelia is given twice but
        // yields one line, Terra has no owner, and Mars belongs to the own race.
        MakeRelationOrders(turn.DB(), true, Planets(turn, {u"Rigelia", u"Terra", u"Vegan", u"Rigelia", u"Mars"}), text);
    }
    EXPECT_EQ(text, QStringLiteral("W Rigel\nW Vega\n")) << "the own race is no one to declare war on";
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        // The text still holds the two war lines. The single line expected below shows that each
        // call replaces the text.
        MakeRelationOrders(turn.DB(), false, Planets(turn, {u"Rigelia"}), text);
    }
    EXPECT_EQ(text, QStringLiteral("A Rigel\n"));
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeRelationOrders(turn.DB(), false, Planets(turn, {u"Terra", u"#6"}), text);
    }
    EXPECT_TRUE(text.isEmpty()) << "uninhabited planets have no owner to address";
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeRelationOrders(turn.DB(), true, Planets(turn, {u"Mars", u"Venus"}), text);
    }
    EXPECT_TRUE(text.isEmpty()) << "own planets alone declare nothing";

    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeRelationOrders(turn.DB(), true, Planets(turn, {u"Rigelia"}), text);
    }
    ImportAccepted(turn, text);
    // A war line sets the relation to 0, and an alliance line, below, sets it to 1.
    EXPECT_EQ(turn.Newest<RK_RACE>(turn.races.at(u"Rigel")).relation, 0);
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeRelationOrders(turn.DB(), false, Planets(turn, {u"Vegan"}), text);
    }
    ImportAccepted(turn, text);
    EXPECT_EQ(turn.Newest<RK_RACE>(turn.races.at(u"Vega")).relation, 1);
}

TEST(OrderLines, RouteLinesRunFromEachPlanetToItself) {
    struct Case {
        int kind;
        const char* text;
    } cases[] = {{0, "R Mars CAP Mars\nR Venus CAP Venus\n"},
                 {1, "R Mars MAT Mars\nR Venus MAT Venus\n"},
                 {2, "R Mars COL Mars\nR Venus COL Venus\n"},
                 {3, ""},
                 {-1, ""}};
    for (const Case& c : cases) {
        CToolTurn turn;
        // The old content must be gone even for a kind that writes no lines, such as 3 or -1.
        QString text = QStringLiteral("old");
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            MakeRouteOrders(turn.DB(), c.kind, Planets(turn, {u"Mars", u"Venus"}), text);
        }
        EXPECT_EQ(text.toStdString(), c.text) << c.kind;
        // Besides having nothing to import, kinds 3 and -1 must not reach the checks below, which
        // use the kind as an index into the routes.
        if (text.isEmpty()) continue;
        ImportAccepted(turn, text);
        // The kind that chose the word in the line is also the index of the route: 0 for CAP, 1
        // for MAT, 2 for COL.
        EXPECT_EQ(S_STORAGELINK(turn.Newest<RK_PLANET>(turn.planets.at(u"Mars")).routes[c.kind]),
                  turn.planets.at(u"Mars"));
        EXPECT_EQ(S_STORAGELINK(turn.Newest<RK_PLANET>(turn.planets.at(u"Venus")).routes[c.kind]),
                  turn.planets.at(u"Venus"));
    }
}

TEST(OrderLines, AnUnnamedPlanetIsWrittenByItsNumber) {
    CToolTurn turn;
    QString text;
    CObjectLock<CGameDB> lock(&turn.DB());
    MakeRouteOrders(turn.DB(), 0, Planets(turn, {u"#6"}), text);
    EXPECT_EQ(text, QStringLiteral("R #6 CAP #6\n"));
    turn.SetOptions(0x10);  // planet names may begin with "#": a number cannot be told from a name
    // With this option "#6" could be read as a name, so no line is written at all rather than one
    // with two meanings.
    MakeRouteOrders(turn.DB(), 0, Planets(turn, {u"#6"}), text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(OrderLines, ProductionDeclaresEachNewDesignOnceAndImportsAsProduction) {
    CToolTurn turn(0x2);
    for (const char16_t* p : {u"Mars", u"Venus"})
        turn.EditPlanet(p, [](S_PLANETSTATE& s) {
            s.size = 1000;
            s.population = 1000;
            s.industry = 1000;
            s.freeProduction = 1000;
            s.materials = 1000;
            s.resources = 10;
        });
    QString text;
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeProductionOrders(turn.DB(), Template(u"Cruiser"), Planets(turn, {u"Mars", u"Venus"}), text);
    }
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One declaration and two production lines. The declaration has to come first, since the lines
    // after it refer to the design by name.
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("D Cruiser_"))) << lines[0].toStdString();
    // The part of the name after the underscore is computed, so the test takes the name from the
    // line instead of spelling it out.
    const QString design = lines[0].section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(lines[1], QStringLiteral("P Mars SHIP ") + design);
    EXPECT_EQ(lines[2], QStringLiteral("P Venus SHIP ") + design) << "the second planet reuses the design";
    EXPECT_TRUE(text.endsWith(QLatin1Char('\n')));

    ImportAccepted(turn, text);
    S_STORAGELINK typeLink;
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        typeLink = turn.DB().FindShipType(u"Alpha", design.toStdU16String());
    }
    ASSERT_FALSE(typeLink.IsNone());
    for (const char16_t* p : {u"Mars", u"Venus"}) {
        const S_PLANETSTATE planet = turn.Newest<RK_PLANET>(turn.planets.at(p));
        EXPECT_EQ(planet.production, 4);
        // The drive is the third word of the declaration, so this compares the imported ship type
        // with the figure as it was written.
        EXPECT_EQ(turn.Newest<RK_SHIPTYPE>(planet.productionTarget).drive,
                  lines[0].section(QLatin1Char(' '), 2, 2).toFloat());
    }

    // Asked again, the design now exists: only production lines.
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        // The import above added the design to the turn, so a second declaration of it would be
        // superfluous.
        MakeProductionOrders(turn.DB(), Template(u"Cruiser"), Planets(turn, {u"Mars"}), text);
    }
    EXPECT_EQ(text, QStringLiteral("P Mars SHIP ") + design + QLatin1Char('\n'));
}

TEST(OrderLines, DesignNamesAndTheDeclarationLine) {
    // Drive 10, 3 guns of 2, shields 5: mass 19, name Cruiser_19x3; the existing
    // type of those figures is marked deleted, so it is declared anew.
    CToolTurn turn(0x2);
    S_SHIPTEMPLATE tpl;
    tpl.name = u"Cruiser";
    tpl.turns = 1;
    tpl.drive = 10;
    tpl.armament = 3;
    tpl.weapons = 2;
    tpl.shields = 5;
    tpl.cargo = 0;
    // The figures are taken as they stand and not as shares: 10 + 5 + 2 x (3 + 1) x 0.5 = 19. The
    // 3 after the x in the name is the armament.
    for (int i = 0; i < 5; ++i) tpl.kinds[i] = TV_ABSOLUTE;
    turn.EditPlanet(u"Mars", [](S_PLANETSTATE& s) {
        s.freeProduction = 1000;
        s.materials = 1000;
    });
    // The plain name and the one ending in _1 belong to types with other figures and cannot be
    // used. The one ending in _2 has the right figures but is deleted, so its name is used again
    // and declared anew.
    turn.Build([&](CTurnDBBuilder& b, CGameDBView&) {
        b.AddShipType(turn.races.at(u"Alpha"), u"Cruiser_19x3", 1, 0, 0, 0, 0);
        b.AddShipType(turn.races.at(u"Alpha"), u"Cruiser_19x3_1", 2, 0, 0, 0, 0);
        b.AddShipType(turn.races.at(u"Alpha"), u"Cruiser_19x3_2", 10, 3, 2, 5, 0, DS_DELETED);
    });
    // The fixture's own Cruiser has these figures; take it out of the way.
    turn.Edit<RK_SHIPTYPE>(turn.types.at(u"Cruiser"), [](S_SHIPTYPERECORD& t) { t.status = DS_DELETED; });
    QString text;
    {
        CObjectLock<CGameDB> lock(&turn.DB());
        MakeProductionOrders(turn.DB(), tpl, Planets(turn, {u"Mars"}), text);
    }
    // Design figures are written with two decimals, but the armament, being a count, without any.
    EXPECT_EQ(text, QStringLiteral("D Cruiser_19x3_2 10.00 3 2.00 5.00 0.00\nP Mars SHIP Cruiser_19x3_2\n"));

    // An existing type of the same figures, not deleted, is produced as it is.
    turn.Edit<RK_SHIPTYPE>(turn.types.at(u"Cruiser"), [](S_SHIPTYPERECORD& t) { t.status = DS_REPORT; });
    CObjectLock<CGameDB> lock(&turn.DB());
    MakeProductionOrders(turn.DB(), tpl, Planets(turn, {u"Mars"}), text);
    EXPECT_EQ(text, QStringLiteral("P Mars SHIP Cruiser\n"));
}

// ---- Hostile names ---------------------------------------------------------------------------

const std::u16string kHostile[] = {
    u"Evil\nW Rigel", u"Evil\rW Rigel",    u"Two Words", u"Tab\tbed", u"Cut\x01W Rigel", u"\nW Rigel", u"",
    u"Nbsp\u00a0x",   u"Sep\u2028W Rigel", u"your",      u"YoUr",
};

// A race name goes into the order text, where a line break would begin another order and a space
// another word. Such a name must give no line at all. The word "your" is refused in any case,
// since it stands for the own race.
TEST(OrderLines, AHostileRaceNameNeverMakesALine) {
    for (const std::u16string& name : kHostile) {
        // A new turn for each name, because the import changes relations and the added race would
        // remain.
        CToolTurn turn;
        S_STORAGELINK evil;
        turn.Build([&](CTurnDBBuilder& b, CGameDBView&) {
            evil = b.AddRace(name, 1);
            b.AddPlanet(u"Evilia", 7, 60, 60, evil);
        });
        turn.planets[u"Evilia"] = S_STORAGELINK();
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            // The link is looked up by planet number once the turn is built. The line above only
            // puts the key in the map.
            turn.planets[u"Evilia"] = turn.DB().FindPlanetByNumber(7);
        }
        QString text;
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            // The refused owner comes first, so this also shows that the planets after it are
            // still handled.
            MakeRelationOrders(turn.DB(), true, Planets(turn, {u"Evilia", u"Rigelia"}), text);
        }
        const std::string shown = QString::fromStdU16String(name).toStdString();
        EXPECT_EQ(text, QStringLiteral("W Rigel\n")) << shown;
        const std::vector<S_ORDERLINE> lines = ImportAccepted(turn, text);
        // Counts orders as the importer sees them, which would reveal a second order hidden in a
        // line that looks right as text.
        EXPECT_EQ(lines.size(), 1u) << shown;
        EXPECT_EQ(turn.Newest<RK_RACE>(turn.races.at(u"Vega")).relation, 0) << shown;
    }
}

TEST(OrderLines, AHostilePlanetNameNeverMakesALine) {
    for (const std::u16string& name : kHostile) {
        if (name.empty() || name == u"your" || name == u"YoUr")
            continue;  // an empty name is written by number; "your" is a fine planet name
        CToolTurn turn(0x2);
        turn.Build([&](CTurnDBBuilder& b, CGameDBView& view) {
            S_PLANETSTATE* p = view.RecordAt<RK_PLANET>(turn.planets.at(u"Venus"));
            const S_STORAGELINK n = view.WriteString(name, kKeyReport);
            // The record is fetched again after the string is written, so the name is set through
            // a pointer taken after that change.
            p = view.RecordAt<RK_PLANET>(turn.planets.at(u"Venus"));
            p->name = n;
        });
        const std::string shown = QString::fromStdU16String(name).toStdString();
        QString text;
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            MakeRouteOrders(turn.DB(), 1, Planets(turn, {u"Venus", u"Mars"}), text);
        }
        // The refused planet is left out by itself, and Mars after it still gets its line.
        EXPECT_EQ(text, QStringLiteral("R Mars MAT Mars\n")) << shown;
        {
            CObjectLock<CGameDB> lock(&turn.DB());
            MakeProductionOrders(turn.DB(), Template(u"X"), Planets(turn, {u"Venus"}), text);
        }
        // No declaration may be left behind either: when the planet cannot be written, its design
        // is not needed.
        EXPECT_TRUE(text.isEmpty()) << shown << ": " << text.toStdString();
    }
}

TEST(OrderLines, AHostileTemplateOrShipTypeNameNeverMakesALine) {
    CToolTurn turn(0x2);
    turn.EditPlanet(u"Mars", [](S_PLANETSTATE& s) {
        s.freeProduction = 1000;
        s.materials = 1000;
    });
    QString text;
    CObjectLock<CGameDB> lock(&turn.DB());
    // A line break in the template name would put "W Rigel" on a line of its own. In the second
    // case a space would shift the figures of the declaration. Both times the production line must
    // vanish with the declaration.
    MakeProductionOrders(turn.DB(), Template(u"Bad\nW Rigel"), Planets(turn, {u"Mars"}), text);
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    MakeProductionOrders(turn.DB(), Template(u"Bad name"), Planets(turn, {u"Mars"}), text);
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST(OrderLines, OrderWords) {
    EXPECT_TRUE(IsOrderWord(u"Mars"));
    // Letters outside ASCII, hyphens and digits are allowed inside a word.
    EXPECT_TRUE(IsOrderWord(u"Марс-2"));
    EXPECT_TRUE(IsOrderWord(u"#12"));
    for (const std::u16string& name : kHostile) {
        // "your" is well formed as a word, so this check does not cover it. Refusing it is left to
        // the relation orders, where it would mean the own race.
        if (name != u"your" && name != u"YoUr") {
            EXPECT_FALSE(IsOrderWord(name)) << QString::fromStdU16String(name).toStdString();
        }
    }
}

}  // namespace
