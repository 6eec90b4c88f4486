#pragma once
// CRoutesTable: what the routes table does without a window: its default
// columns, its fill routine (one row per cargo route of the turn: source,
// destination, distance), the text that shows a row's destination on the
// star map, the "R" order lines that cancel marked routes, and the routes a
// drag hands to a map. The window (CRoutesView) is a thin shell over it.
//
// The fill routine runs on the document's worker; everything else on the
// user-interface thread. A turn database is locked only while it is read.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "client/document/DocumentServices.h"
#include "client/foundation/ColumnIds.h"
#include "client/foundation/StringIds.h"
#include "client/foundation/ViewIds.h"
#include "client/tables/TableFill.h"
#include "client/turndata/DropRecords.h"

class CGameDBRegistry;

class CRoutesTable {
public:
    // Table ids: the routes frame and the star map's routes panel.
    static constexpr int32_t kTableId = VIEWID::Routes;
    static constexpr int32_t kMapPanelTableId = STRID::RoutesPanelTable;
    // The cancel command and the question it asks ("%d": the number of routes).
    static constexpr int kCancelCommand = 194;
    static constexpr int kCancelQuestion = STRID::CancelRoutesQuestion;

    // Column ids of the table, in their default order.
    static constexpr int kKindColumn = COLUMNID::Type, kSourceColumn = COLUMNID::Source,
                         kSourceNumberColumn = COLUMNID::OriginNumber, kDestinationColumn = COLUMNID::Planet,
                         kDestinationNumberColumn = COLUMNID::PlanetNumber, kDistanceColumn = COLUMNID::Range;

    // Puts the default columns in place for the table id when the
    // application holds none for it (a column set loaded before is kept).
    static void InstallDefaultColumns(CTableCatalog& catalog, int32_t tableId);
    static CTableHeader DefaultColumns();

    static TABLE_RASTERIZATOR::FillRoutine FillRoutine();

    // "#" and the text of the first row's cell of the column (a number
    // column), for the map's planet search; empty without rows or cell.
    static QString MapSearchText(const TableRows& rows, const CTableHeader& header, int columnId);

    // One route to cancel: the source planet with its destinations, and the cargo kind word.
    struct S_MARKEDROUTE {
        S_PLANETROUTES planet;
        std::u16string kind;
    };
    // The marked routes whose planet the turn database still has, in row
    // order; a planet whose name cannot stand in an order line is left out.
    static std::vector<S_MARKEDROUTE> CollectRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                    const TableRows& rows);
    // "R <planet> <kind>\n" for each route, in order.
    static std::u16string CancelOrders(const std::vector<S_MARKEDROUTE>& routes);

    using Question = std::function<EAnswer(int textId, const QString& text)>;
    using OrderSink = std::function<bool(const S_GAMEKEY& key, const std::u16string& orders)>;
    // The cancel command: nothing without routes; otherwise one question with
    // the count (No by default) and, on Yes, the lines handed to the sink.
    // Answers the orders written (empty when none).
    static std::u16string CancelMarkedRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key, const TableRows& marked,
                                             const Question& ask, const OrderSink& addOrders);

    // The dragged rows' planets with their routes; each element's text is
    // its row's cargo kind word. Rows whose planet cannot be read are left out.
    static std::vector<S_PLANETROUTES> DraggedRoutes(CGameDBRegistry* registry, const S_GAMEKEY& key,
                                                     const TableRows& rows);

    // The answer of a drop target under the pointer while routes are dragged:
    // a map view of the same document 1 inside its client area and 2 outside
    // it, a map view of another document 4; -1 for any other window (the
    // table view's own answer applies).
    enum class ETarget { Map, OtherWindow };
    static int DropAnswer(ETarget target, bool sameDocument, bool insideClient);
};
