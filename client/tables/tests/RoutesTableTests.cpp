// The routes table over a real turn database: its rows and default columns,
// the distance on a map that wraps, the text that shows a destination on the
// map, and the cancel command whose "R" lines the order import takes.
#include <gtest/gtest.h>

#include "client/foundation/StringTable.h"
#include "client/tables/sections/RoutesTable.h"
#include "client/tables/tests/RoutesTestSupport.h"
#include "client/turndata/GameDBView.h"
#include "client/turndata/tests/TurnDBBuilder.h"

using namespace tablestest;

namespace {

// Every test reads the same four routes of the base fixture's turn 7 report. Routes() runs the
// fill routine, At() reads one cell by column id, and Describe() and OrderLines() turn rows and
// written orders into plain strings that can be compared whole.
class RoutesTableTest : public ReportDocumentTest {
protected:
    void SetUp() override {
        ReportDocumentTest::SetUp();
        // The cancel question is looked up in the string table, so its text is set here; %d takes
        // the number of routes, and the tests compare the finished sentence.
        CStringTable::Set(CRoutesTable::kCancelQuestion, QStringLiteral("Cancel %d route(s)?"));
        // At() and the distance test find cells through the catalog's header for this table, so
        // the columns must be there before the first lookup.
        CRoutesTable::InstallDefaultColumns(catalog, CRoutesTable::kTableId);
    }
    TableDataPtr Routes() { return Fill(CRoutesTable::kTableId, CRoutesTable::FillRoutine()); }
    QString At(const TableRow& row, int column) { return Cell(CRoutesTable::kTableId, row, column); }
    // "kind source(number) -> destination(number)" per row.
    std::vector<QString> Describe(const TableRows& rows) {
        std::vector<QString> out;
        for (const auto& r : rows)
            out.push_back(At(r, CRoutesTable::kKindColumn) + QLatin1Char(' ') + At(r, CRoutesTable::kSourceColumn) +
                          QLatin1Char('(') + At(r, CRoutesTable::kSourceNumberColumn) + QStringLiteral(") -> ") +
                          At(r, CRoutesTable::kDestinationColumn) + QLatin1Char('(') +
                          At(r, CRoutesTable::kDestinationNumberColumn) + QLatin1Char(')'));
        return out;
    }
    std::vector<std::u16string> OrderLines() {
        S_GAMEKEY k;
        std::vector<S_ORDERLINE> lines;
        EXPECT_TRUE(doc->Orders().FlushOrders());  // the view posts its lines to the game's order writer
        doc->Orders().GetOrderLines(k, lines);
        std::vector<std::u16string> out;
        for (const auto& l : lines) {
            // A line with a status other than 255 fails here and prints its own text and message,
            // so callers need to compare only the texts.
            EXPECT_EQ(l.status, 255) << QString::fromStdU16String(l.line + u": " + l.message).toStdString();
            out.push_back(l.line);
        }
        return out;
    }
};

TEST_F(RoutesTableTest, DefaultColumnsShowKindSourceDestinationAndDistance) {
    const CTableHeader h = CRoutesTable::DefaultColumns();
    // A column's place in this array is both its expected position and its expected cell index;
    // 40069 and 40070 are the two that start hidden.
    struct Column {
        int id;
        int hidden, alignment;
    } expected[] = {{40142, 0, 2}, {40002, 0, 0}, {40069, 1, 1}, {40021, 0, 0}, {40070, 1, 1}, {40025, 0, 1}};
    // The loop indexes expected by the header's size, so a longer header has to stop the test
    // here, before it reads past the array.
    ASSERT_EQ(h.m_columns.size(), std::size(expected));
    for (size_t i = 0; i < h.m_columns.size(); ++i) {
        EXPECT_EQ(h.m_columns[i].m_nameId, expected[i].id) << i;
        EXPECT_EQ(h.m_columns[i].m_cellIndex, int(i)) << i;
        EXPECT_EQ(h.m_columns[i].m_hidden, expected[i].hidden) << i;
        EXPECT_EQ(h.m_columns[i].m_alignment, expected[i].alignment) << i;
    }
    // A column set the application already holds is kept.
    CTableHeader own;
    // One column against the six defaults: a size of 1 afterwards shows that the set was neither
    // replaced nor added to.
    own.SetColumn(0, S_BUILTINCOLUMN{40025, 0, 0, 0, 1, 0, 99});
    {
        // The inner block ends the lock before InstallDefaultColumns gets the same catalog.
        CObjectLock lock(&catalog.headers);
        catalog.headers.Value()[9901] = own;
    }
    CRoutesTable::InstallDefaultColumns(catalog, 9901);
    EXPECT_EQ(catalog.Header(9901).m_columns.size(), 1u);
}

TEST_F(RoutesTableTest, OneRowPerRouteInPlanetAndCargoOrder) {
    const TableDataPtr data = Routes();
    EXPECT_TRUE(data->key == key);
    // Zorgonia carries capital, colonists and empty ships, Colonia materials;
    // a planet's COL route comes before its EMP route.
    EXPECT_EQ(Describe(data->rows), (std::vector<QString>{
                                        "CAP Zorgonia(1) -> Colonia(2)",
                                        "COL Zorgonia(1) -> Krellhome(4)",
                                        "EMP Zorgonia(1) -> Forge(3)",
                                        "MAT Colonia(2) -> Zorgonia(1)",
                                    }));
    // The checks below index rows directly, so a wrong count ends the test first.
    ASSERT_EQ(data->rows.size(), 4u);
    // The row names the source planet's record and the cargo kind.
    EXPECT_EQ(data->rows[0]->m_appendix, u"CAP");
    // The cast cuts a row down to its storage link, so the comparison ignores cells and kind: rows
    // 0 and 2 both start at Zorgonia and are equal, row 3 starts at Colonia and differs.
    auto link = [&](size_t i) { return static_cast<const S_STORAGELINK&>(*data->rows[i]); };
    EXPECT_EQ(link(0), link(2));
    EXPECT_NE(link(0), link(3));
}

TEST_F(RoutesTableTest, DistanceTakesTheShorterWayAcrossTheMapEdge) {
    const TableDataPtr data = Routes();
    ASSERT_EQ(data->rows.size(), 4u);
    // The header translates the column id into the cell's position, so the test does not depend on
    // where the distance column stands.
    const int cell = catalog.Header(CRoutesTable::kTableId).GetCellIndex(CRoutesTable::kDistanceColumn);
    // Each axis takes the shorter way. For row 0 the x difference is 180 directly and 200 - 180 =
    // 20 across the edge. For row 1 it is 90 against 110 on both axes, so the direct way stays:
    // sqrt(2) * 90, about 127.28. Row 3 is row 0 reversed and gives the same 20.
    struct Case {
        size_t row;
        double distance;
    } cases[] = {
        {0, 20.0},                 // (10,10) to (190,10) on a map of 200: across the edge
        {1, std::sqrt(2.0) * 90},  // (10,10) to (100,100)
        {2, std::sqrt(2.0) * 40},  // (10,10) to (50,50)
        {3, 20.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(data->rows[c.row]->m_cells[size_t(cell)].m_float, c.distance, 0.01) << c.row;
}

TEST_F(RoutesTableTest, NoDatabaseForTheTurnGivesNoRows) {
    // Same race, but turn 9, for which the registry has no database.
    const S_GAMEKEY other(9, 0, u"Zorgons");
    const TableDataPtr data = Fill(CRoutesTable::kTableId, CRoutesTable::FillRoutine(), other);
    EXPECT_TRUE(data->rows.empty());
    // Even an empty result carries the key it was asked for.
    EXPECT_TRUE(data->key == other);
    // Real rows of turn 7 go in with the other key, so an empty answer comes from the absent
    // database and not from empty input.
    const TableDataPtr rows = Routes();
    EXPECT_TRUE(CRoutesTable::CollectRoutes(registry.Get(), other, rows->rows).empty());
    EXPECT_TRUE(CRoutesTable::DraggedRoutes(registry.Get(), other, rows->rows).empty());
}

TEST_F(RoutesTableTest, MapSearchTextIsTheFirstRowsDestinationNumber) {
    const TableDataPtr data = Routes();
    // The rows are passed in swapped order: the COL route to planet 4 comes first, so "#4" proves
    // that the order given counts; table order would give "#2".
    const TableRows fromCol{data->rows[1], data->rows[0]};
    EXPECT_EQ(CRoutesTable::MapSearchText(fromCol, catalog.Header(CRoutesTable::kTableId),
                                          CRoutesTable::kDestinationNumberColumn),
              QStringLiteral("#4"));
    EXPECT_EQ(
        CRoutesTable::MapSearchText({}, catalog.Header(CRoutesTable::kTableId), CRoutesTable::kDestinationNumberColumn),
        QString());
    // A table without that column gives nothing to search.
    EXPECT_EQ(CRoutesTable::MapSearchText(fromCol, catalog.Header(9902), CRoutesTable::kDestinationNumberColumn),
              QString());
}

TEST_F(RoutesTableTest, CancellingTwoRoutesAsksOnceAndWritesTwoAcceptedOrderLines) {
    const TableDataPtr data = Routes();
    // Two routes with different source planets, so each order line has to take its name from its
    // own row.
    const TableRows marked{data->rows[0], data->rows[3]};
    std::vector<QString> questions;
    auto yes = [&](int id, const QString& text) {
        EXPECT_EQ(id, CRoutesTable::kCancelQuestion);
        questions.push_back(text);
        return EAnswer::Yes;
    };
    // The call asks through the first callback, hands the order text to the second, and returns
    // that same text. Here the second callback is the document's real order writer, so the lines
    // can be read back below.
    const std::u16string orders = CRoutesTable::CancelMarkedRoutes(
        registry.Get(), key, marked, yes,
        [&](const S_GAMEKEY& k, const std::u16string& text) { return doc->Orders().AddOrders(k, text); });
    EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("Cancel 2 route(s)?")});
    // Each order ends with its own line break; OrderLines() gives the same lines split and without
    // it.
    EXPECT_EQ(orders, u"R Zorgonia CAP\nR Colonia MAT\n");
    EXPECT_EQ(OrderLines(), (std::vector<std::u16string>{u"R Zorgonia CAP", u"R Colonia MAT"}));
    // Two lines written in one go are reported to the host once.
    EXPECT_EQ(host.ordersChanged, 1);
    // The refilled table no longer has the cancelled routes.
    EXPECT_EQ(Describe(Routes()->rows), (std::vector<QString>{
                                            "COL Zorgonia(1) -> Krellhome(4)",
                                            "EMP Zorgonia(1) -> Forge(3)",
                                        }));
}

TEST_F(RoutesTableTest, NoOrCancelWritesNothing) {
    const TableDataPtr data = Routes();
    for (EAnswer answer : {EAnswer::No, EAnswer::Cancel}) {
        // Both counters start at zero for each answer, so asked must be 1 in each pass.
        int asked = 0, written = 0;
        const std::u16string orders = CRoutesTable::CancelMarkedRoutes(
            registry.Get(), key, {data->rows[1]},
            [&](int, const QString&) {
                ++asked;
                return answer;
            },
            [&](const S_GAMEKEY&, const std::u16string&) { return ++written, true; });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(written, 0);
        EXPECT_TRUE(orders.empty());
    }
    // Nothing marked: no question at all.
    int asked = 0;
    // With no rows the order callback may be empty, since the call has to end before it would ask
    // or write.
    CRoutesTable::CancelMarkedRoutes(registry.Get(), key, {},
                                     [&](int, const QString&) {
                                         ++asked;
                                         return EAnswer::Yes;
                                     },
                                     {});
    EXPECT_EQ(asked, 0);
    // The counters only see the callbacks; this also checks that nothing reached the document's
    // own orders.
    EXPECT_TRUE(OrderLines().empty());
}

// A planet name that cannot stand as one word of an order line never reaches
// the orders: the route is left out of the cancel (and the count).
TEST_F(RoutesTableTest, PlanetNamesThatWouldBreakTheOrderLineAreLeftOut) {
    const S_GAMEKEY forged(3, 0, u"Zorgons");
    // The turn and revision must match forged, or the Find below would look for another database;
    // 0xFFFF is the result that counts as failure.
    ASSERT_NE(registry->Create(u"Zorgons", 3, 0), 0xFFFF);
    std::vector<S_STORAGELINK> links;
    {
        // The block releases the lock before CancelMarkedRoutes looks up the same database.
        auto db = registry->Find(forged);
        CObjectLock<CGameDB> lock(db.Get());
        CGameDBView view(*db, CGameDBView::AllAccess);
        CTurnDBBuilder build(view);
        build.SetHeader(200, 3, 3);
        const S_STORAGELINK own = build.AddRace(u"Zorgons", 2);
        // Only "Good" is a single word. A space would add a word to the order, and the line break
        // in the third name would start a second order, "X 1 ALL". The planets get the numbers 1,
        // 2 and 3 from the growing list.
        for (const char16_t* name : {u"Good", u"Two words", u"Line\nX 1 ALL"})
            links.push_back(build.AddPlanet(name, int32_t(links.size()) + 1, 5, 5, own));
    }
    TableRows rows;
    // These rows are built by hand with a link and a kind but no cell texts, so the planet name in
    // an order has to come from the database through the link.
    for (const auto& link : links) {
        TableRow r;
        r.CreateNew();
        static_cast<S_STORAGELINK&>(*r) = link;
        r->m_appendix = u"CAP";
        rows.push_back(r);
    }
    std::vector<QString> questions;
    const std::u16string orders = CRoutesTable::CancelMarkedRoutes(
        registry.Get(), forged, rows,
        [&](int, const QString& text) {
            questions.push_back(text);
            return EAnswer::Yes;
        },
        [](const S_GAMEKEY&, const std::u16string&) { return true; });
    // Three rows are marked but one survives, and the question counts what will be cancelled, not
    // what was marked.
    EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("Cancel 1 route(s)?")});
    EXPECT_EQ(orders, u"R Good CAP\n");
    // A row whose kind is not a cargo word is left out too.
    rows[0]->m_appendix = u"CAP ALL";
    // The first row now fails by its kind and the other two still fail by their names, so nothing
    // is left of the three.
    EXPECT_TRUE(CRoutesTable::CollectRoutes(registry.Get(), forged, rows).empty());
}

TEST_F(RoutesTableTest, DraggedRoutesCarryTheirKindAndDropsGoOnlyToThisGamesMap) {
    const TableDataPtr data = Routes();
    // Row 2 is Zorgonia's EMP route to Forge, row 3 Colonia's MAT route to Zorgonia.
    const auto dragged = CRoutesTable::DraggedRoutes(registry.Get(), key, {data->rows[2], data->rows[3]});
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_EQ(dragged[0].text, u"EMP");
    // Slot 0 holds the source planet; the destination stands in a slot that depends on the cargo
    // kind, 4 for EMP and 2 for MAT.
    EXPECT_EQ(dragged[0].planets[0].name, u"Zorgonia");
    EXPECT_EQ(dragged[0].planets[4].name, u"Forge");  // the EMP destination
    EXPECT_EQ(dragged[1].text, u"MAT");
    EXPECT_EQ(dragged[1].planets[2].name, u"Zorgonia");

    using T = CRoutesTable::ETarget;
    // On the map, inside matters only within the same document, where it chooses between 1 and 2;
    // a map of another document gives 4 either way. Another window gives -1 in both combinations
    // tried.
    struct Case {
        T target;
        bool sameDocument, inside;
        int answer;
    } cases[] = {
        {T::Map, true, true, 1},   {T::Map, true, false, 2},         {T::Map, false, true, 4},
        {T::Map, false, false, 4}, {T::OtherWindow, true, true, -1}, {T::OtherWindow, false, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRoutesTable::DropAnswer(c.target, c.sameDocument, c.inside), c.answer)
            << int(c.target) << c.sameDocument << c.inside;
}

}  // namespace
