/*
 * Turns the turn's route records into table rows, and table rows back into planets, order lines
 * and map search text. The fill walks the records with one iterator that its two lambdas share.
 * Going back, a row serves as a storage link through which the reader finds its planet while the
 * database is locked. Cancelling runs in a fixed order: CollectRoutes, the question, CancelOrders,
 * then the sink.
 */
#include "client/tables/sections/RoutesTable.h"

#include "client/foundation/StringTable.h"
#include "client/script/TableCatalog.h"
#include "client/tables/TableCells.h"
#include "client/turndata/GameDBRegistry.h"
#include "client/turndata/readers/TurnReader.h"
#include "client/turndata/readers/TurnRows.h"
#include "client/turndata/tools/OrderLines.h"

using namespace TABLE_RASTERIZATOR;

namespace {

// The match is exact and case-sensitive: "CAP" passes, while "cap" or an empty word does not, and
// CollectRoutes skips such a row.
bool IsCargoWord(const std::u16string& word) {
    return word == u"CAP" || word == u"MAT" || word == u"COL" || word == u"EMP";
}

}  // namespace

CTableHeader CRoutesTable::DefaultColumns() {
    // id, group, fixed width, hidden, alignment, aggregate, width
    static const S_BUILTINCOLUMN kColumns[] = {
        {kKindColumn, 0, 0, 0, 2, 0, 50},
        {kSourceColumn, 0, 0, 0, 0, 0, 110},
        {kSourceNumberColumn, 0, 0, 1, 1, 0, 40},
        {kDestinationColumn, 0, 0, 0, 0, 0, 110},
        {kDestinationNumberColumn, 0, 0, 1, 1, 0, 40},
        {kDistanceColumn, 0, 0, 0, 1, 0, 70},
    };
    return MakeTableColumns(kColumns);
}

void CRoutesTable::InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId) {
    catalog.InstallDefaultHeader(tableId, DefaultColumns());
}

FillRoutine CRoutesTable::FillRoutine() {
    return [](CTableFillContext& context, const S_TABLEFILLPARAMS& params, IDescriptionsAccess*) {
        // The iterator is local to one fill: the first lambda sets it and the second advances it,
        // so separate fills share no position.
        S_STORAGEITERATOR it;
        FillFromDatabase(
            context, params, [&](CGameDB& db) { it = CTurnReader(db).GetFirstRoute(); },
            [&](CGameDB&, CTurnRows& rows, const CTableHeader& header, CTableItem& row) {
                // A page of -1 ends the walk before the row reader is called with that iterator.
                return it.page != -1 && rows.GetNextRouteRow(row, it, header);
            });
    };
}

QString CRoutesTable::MapSearchText(const TableRows& rows, const CTableHeader& header, int columnId) {
    if (rows.empty() || !rows.front()) return QString();
    const int cell = header.GetCellIndex(columnId);
    // The index is checked against the row as well as the header, since a row may hold fewer cells
    // than the header has columns.
    if (cell < 0 || size_t(cell) >= rows.front()->m_cells.size()) return QString();
    // UpdateText works on a copy, so the table's own cell stays as it is. A cell text of 17 gives
    // "#17".
    S_TABLECELL value = rows.front()->m_cells[size_t(cell)];
    value.UpdateText();
    if (value.m_text.empty()) return QString();
    return QLatin1Char('#') + QString::fromStdU16String(value.m_text);
}

std::vector<CRoutesTable::S_MARKEDROUTE> CRoutesTable::CollectRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                                     const TableRows& rows) {
    std::vector<S_MARKEDROUTE> routes;
    if (!registry || rows.empty()) return routes;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return routes;
    // Held for the whole loop and released on return, so CancelMarkedRoutes does not keep the
    // database locked while its question is open.
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const TableRow& row : rows) {
        if (!row || !IsCargoWord(row->m_appendix)) continue;
        S_MARKEDROUTE route;
        // The cast is unchecked: callers must pass rows that really are storage links.
        if (!reader.GetPlanetWithRoutes(static_cast<const S_STORAGELINK&>(*row), route.planet)) continue;
        // A name from a report that holds a blank or a control character would
        // be read as other words, or another line, of the orders.
        if (!IsOrderWord(route.planet.planets[0].name)) continue;
        route.kind = row->m_appendix;
        routes.push_back(std::move(route));
    }
    return routes;
}

std::u16string CRoutesTable::CancelOrders(const std::vector<S_MARKEDROUTE>& routes) {
    std::u16string text;
    // Planet Alpha with kind COL gives "R Alpha COL" and a line end. The blanks separate the
    // words, which is why CollectRoutes lets through only names that pass IsOrderWord.
    for (const auto& r : routes) text += u"R " + r.planet.planets[0].name + u" " + r.kind + u"\n";
    return text;
}

std::u16string CRoutesTable::CancelMarkedRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                const TableRows& marked, const Question& ask,
                                                const OrderSink& addOrders) {
    const std::vector<S_MARKEDROUTE> routes = CollectRoutes(registry, key, marked);
    if (routes.empty()) return {};
    // The number is that of the routes collected, not of the rows marked: five marked rows with
    // two skipped ask about 3.
    const QString question = CStringTable::Format(kCancelQuestion, {QString::number(routes.size())});
    // Without a question callback nothing is cancelled, just as for an answer other than Yes.
    if (!ask || ask(kCancelQuestion, question) != EAnswer::Yes) return {};
    const std::u16string orders = CancelOrders(routes);
    if (!orders.empty() && addOrders) addOrders(key, orders);
    return orders;
}

std::vector<S_PLANETROUTES> CRoutesTable::DraggedRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                        const TableRows& rows) {
    std::vector<S_PLANETROUTES> out;
    if (!registry || rows.empty()) return out;
    AUTO::CSmartPtr<CGameDB> db = registry->Find(key);
    if (!db) return out;
    CObjectLock<CGameDB> lock(db.Get());
    CTurnReader reader(*db);
    for (const TableRow& row : rows) {
        if (!row) continue;
        S_PLANETROUTES routes;
        if (!reader.GetPlanetWithRoutes(static_cast<const S_STORAGELINK&>(*row), routes)) continue;
        // Unlike CollectRoutes, this checks neither the cargo word nor the planet's name, as no
        // order line is built here; the word just travels along as text.
        routes.text = row->m_appendix;
        out.push_back(std::move(routes));
    }
    return out;
}

int CRoutesTable::DropAnswer(ETarget target, bool sameDocument, bool insideClient) {
    if (target != ETarget::Map) return -1;
    // The document is compared before the position, so a map of another document answers 4 both
    // inside and outside its client area.
    if (!sameDocument) return 4;
    return insideClient ? 1 : 2;
}
